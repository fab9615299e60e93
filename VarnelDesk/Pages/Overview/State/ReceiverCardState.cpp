/*
 * Turns the listener's state and an optional receiver error into what the card shows, and a click
 * into a start or a stop. Nothing is kept here, so each answer depends on the arguments alone.
 */
#include "Pages/Overview/State/ReceiverCardState.hpp"

namespace ReceiverCardState {

Status status(VarnelModel::Listener listener, const std::optional<QString>& receiverError) {
    // Only the presence of an error counts; its text is not part of the status.
    if (receiverError)
        return {QStringLiteral("Receiver error"), QStringLiteral("dialog-error"), Tone::error};
    switch (listener) {
    case VarnelModel::Listener::listening:
        return {QStringLiteral("Listening"), QStringLiteral("media-record"), Tone::success};
    case VarnelModel::Listener::stopping:
        return {QStringLiteral("Stopping"), QStringLiteral("media-record"), Tone::secondary};
    case VarnelModel::Listener::stopped:
        break;
    }
    return {QStringLiteral("Stopped"), QStringLiteral("media-record"), Tone::secondary};
}

QString buttonTitle(VarnelModel::Listener listener) {
    return listener == VarnelModel::Listener::stopped ? QStringLiteral("Start Receiver")
                                                      : QStringLiteral("Stop Receiver");
}

bool buttonEnabled(VarnelModel::Listener listener) {
    return listener != VarnelModel::Listener::stopping;
}

void toggle(VarnelModel& model) {
    // A call while stopping goes to stop() too; buttonEnabled() is false in that state.
    if (model.listener() == VarnelModel::Listener::stopped)
        model.start();
    else
        model.stop();
}

QString portText(qint64 port) {
    return QString::number(port);
}

} // namespace ReceiverCardState
