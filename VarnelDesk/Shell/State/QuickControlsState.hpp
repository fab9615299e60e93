#pragma once

#include <QString>

class VarnelModel;

// What the tray menu shows of the receiver, read from the model each time the menu is shown.
namespace QuickControlsState {

// "Receiver · Error" while the model has a receiver error, otherwise "Receiver · " and the listener's word.
QString receiverLine(const VarnelModel& model);
// "Start Receiver" while stopped, otherwise "Stop Receiver".
QString toggleTitle(const VarnelModel& model);
// Disabled while the receiver is stopping.
bool isToggleEnabled(const VarnelModel& model);
// Reads the listener again: stopped starts the receiver, anything else stops it.
void toggleReceiver(VarnelModel& model);

} // namespace QuickControlsState
