#pragma once

#include "Platform/Backend/KeyInjector.hpp"
#include "Platform/Backend/WindowTracker.hpp"

#include <memory>

// What one kind of Wayland session gives the workspace and the keyboard: its windows and foreground control, and its
// way of sending keys. A piece this session lacks stays null, and the service built on it says why it cannot work.
// Made on the main thread at start-up.
struct SessionBackends {
    std::shared_ptr<DesktopWindows> windows;
    std::unique_ptr<KeyInjector> keys;
};

// sway and other wlroots compositors: sway's IPC and wlroots' virtual keyboard.
SessionBackends wlrootsBackends();
// KWin: a script loaded over D-Bus and KWin's fake input.
SessionBackends kwinBackends();
// Any other Wayland compositor (GNOME Shell among them).
SessionBackends otherWaylandBackends();
