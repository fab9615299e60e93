#pragma once

#include "Platform/Backend/ApplicationTracker.hpp"
#include "Platform/Backend/DesktopSwitches.hpp"
#include "Platform/Backend/KeyInjector.hpp"
#include "Platform/Backend/WindowStack.hpp"
#include "Platform/Backend/WindowTracker.hpp"
#include "Platform/DisplayServer.hpp"
#include "Platform/MaskSurface.hpp"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

// What one kind of session gives the platform: its running applications, its windows and foreground control (the
// compositor's channel on Wayland, the X server's window list on X11), its way of sending keys and of raising one
// window the accessibility bus names. A piece this session lacks stays null, and the service built on it says why it
// cannot work. Made on the main thread at start-up.
struct BackendSet {
    std::unique_ptr<ApplicationTracker> applications;
    std::shared_ptr<WindowTracker> windows;
    std::unique_ptr<KeyInjector> keys;
    // Finds the window in the display server's list and brings it forward.
    std::function<bool(DisplayServer& server, pid_t pid, const QRectF& frame, const QString& title)> raiseWindow;
    // The audience mask where this session needs panels of its own kind (else Qt windows), and the panels' windows,
    // which the compositor's own list does not name.
    std::shared_ptr<MaskSurface> mask = nullptr;
    std::function<std::vector<WindowInfo>()> maskWindows = nullptr;
    // The display server's whole window list where it keeps one (X11); null where `windows` tells them.
    std::shared_ptr<WindowStack> windowStack = nullptr;
    // Where the session tells it, when the desktop switched to another workspace; null where nothing a program may
    // read tells it.
    std::unique_ptr<DesktopSwitches> desktopSwitches = nullptr;
};

// The Wayland compositors' windows and keys; selectBackends() adds the applications.
// sway and other wlroots compositors: sway's IPC and wlroots' virtual keyboard.
BackendSet wlrootsBackends();
// KWin: a script loaded over D-Bus and KWin's fake input.
BackendSet kwinBackends();
// Any other Wayland compositor (GNOME Shell among them).
BackendSet otherWaylandBackends();
