#pragma once

#include "Engine/VarnelModel.hpp"

#include <QString>

#include <optional>

// The Overview's receiver card: the status (an error wins over the listener), the Start/Stop button and the endpoint.
namespace ReceiverCardState {

// The only address the receiver binds.
inline const QString address = QStringLiteral("127.0.0.1");

enum class Tone { error, secondary, success };

struct Status {
    QString label;
    QString symbol;
    Tone tone;

    bool operator==(const Status&) const = default;
};

Status status(VarnelModel::Listener listener, const std::optional<QString>& receiverError);
// "Start Receiver" while stopped, else "Stop Receiver", which cannot be clicked while stopping.
QString buttonTitle(VarnelModel::Listener listener);
bool buttonEnabled(VarnelModel::Listener listener);
// Decides by the state at the click: stop unless stopped, else start.
void toggle(VarnelModel& model);
// Plain decimal digits, no grouping.
QString portText(qint64 port);

} // namespace ReceiverCardState
