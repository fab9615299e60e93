#pragma once

#include "Engine/VarnelModel.hpp"
#include "ViewKit/State/ReceiverIconState.hpp"

#include <QObject>
#include <QPointer>

#include <optional>

// An error text wins; otherwise listening is running, and stopped or stopping is stopped.
ReceiverIconState receiverIconState(VarnelModel::Listener listener, const std::optional<QString>& receiverError);

// The tray icon's state: follows the model's latest (listener, receiver error) pair, mapped to a state, and
// changes only when the mapped state does. Starts at stopped.
class ReceiverMenuIcon final : public QObject {
    Q_OBJECT

public:
    explicit ReceiverMenuIcon(VarnelModel& model, QObject* parent = nullptr);

    ReceiverIconState status() const { return m_status; }
    // "Quorvel · Receiver running", the icon's spoken name.
    QString accessibleName() const;

signals:
    void statusChanged(ReceiverIconState status);

private:
    void follow();

    QPointer<VarnelModel> m_model;
    ReceiverIconState m_status = ReceiverIconState::stopped;
};
