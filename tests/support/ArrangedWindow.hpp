#pragma once

#include "Platform/Backend/WindowTracker.hpp"

// A compositor's window as a test arranges it; a minimised one is off screen.
inline DesktopWindow arrangedWindow(quint64 id, pid_t pid, const QString& appId, const QString& instance,
                                    const QString& title, bool focused, bool minimized, const QRectF& bounds = {}) {
    DesktopWindow window;
    window.id = id;
    window.pid = pid;
    window.appId = appId;
    window.instance = instance;
    window.title = title;
    window.focused = focused;
    window.minimized = minimized;
    window.bounds = bounds;
    window.onScreen = !minimized;
    return window;
}
