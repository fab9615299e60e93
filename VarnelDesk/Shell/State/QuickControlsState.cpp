#include "Shell/State/QuickControlsState.hpp"

#include "Engine/VarnelModel.hpp"

namespace QuickControlsState {

QString receiverLine(const VarnelModel& model) {
    return QStringLiteral("Receiver · ") +
           (model.receiverError() ? QStringLiteral("Error") : rawValue(model.listener()));
}

QString toggleTitle(const VarnelModel& model) {
    return model.listener() == VarnelModel::Listener::stopped ? QStringLiteral("Start Receiver")
                                                              : QStringLiteral("Stop Receiver");
}

bool isToggleEnabled(const VarnelModel& model) {
    return model.listener() != VarnelModel::Listener::stopping;
}

void toggleReceiver(VarnelModel& model) {
    if (model.listener() == VarnelModel::Listener::stopped)
        model.start();
    else
        model.stop();
}

} // namespace QuickControlsState
