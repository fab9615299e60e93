#pragma once

#include "Platform/Xdg/LaunchActivation.hpp"

#include <functional>

class QWidget;

// A launch the desktop's launcher made, seen through: the window it brings forward takes the focus, and the launch
// feedback (a busy cursor, a spinning icon) ends. Qt does this for a new process's first window only; these are for a
// launch that reached an instance already running, or a start that will show no window. Main thread, once the
// application object exists; on a platform other than X11 or Wayland they do nothing but raise.
namespace LaunchFeedback {

// Runs `raise`, which brings a window forward and returns it (or null), under the launch. On X11 Qt's event time
// becomes the time of the user's action in the launcher, so that a window manager that prevents focus stealing lets
// the window take the focus; the window is labelled with the startup id (_NET_STARTUP_ID) and the startup sequence
// is ended. On Wayland the raise carries the launcher's activation token.
void raise(const LaunchActivation& launch, const std::function<QWidget*()>& raise);

// Ends the launch's startup sequence without a window.
void end(const LaunchActivation& launch);

} // namespace LaunchFeedback
