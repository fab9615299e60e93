#include "ViewKit/State/ReceiverIconState.hpp"

#include <array>

QString rawValue(ReceiverIconState state) {
    switch (state) {
    case ReceiverIconState::stopped:
        return QStringLiteral("Receiver stopped");
    case ReceiverIconState::running:
        return QStringLiteral("Receiver running");
    case ReceiverIconState::error:
        return QStringLiteral("Receiver error");
    }
    return {};
}

std::optional<ReceiverIconState> receiverIconStateFromRawValue(const QString& text) {
    for (auto state : {ReceiverIconState::stopped, ReceiverIconState::running, ReceiverIconState::error})
        if (rawValue(state) == text)
            return state;
    return std::nullopt;
}
