#include "Shell/State/ReceiverMenuIcon.hpp"

ReceiverMenuIcon::ReceiverMenuIcon(VarnelModel& model, QObject* parent) : QObject(parent), m_model(&model) {
    connect(&model, &VarnelModel::listenerChanged, this, &ReceiverMenuIcon::follow);
    connect(&model, &VarnelModel::receiverErrorChanged, this, &ReceiverMenuIcon::follow);
    follow();
}

QString ReceiverMenuIcon::accessibleName() const {
    return QStringLiteral("Quorvel · ") + rawValue(m_status);
}

void ReceiverMenuIcon::follow() {
    if (!m_model)
        return;
    const ReceiverIconState next = receiverIconState(m_model->listener(), m_model->receiverError());
    if (next == m_status)
        return;
    m_status = next;
    emit statusChanged(next);
}

ReceiverIconState receiverIconState(VarnelModel::Listener listener, const std::optional<QString>& receiverError) {
    if (receiverError)
        return ReceiverIconState::error;
    return listener == VarnelModel::Listener::listening ? ReceiverIconState::running : ReceiverIconState::stopped;
}
