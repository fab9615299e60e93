#pragma once

#include "Platform/DisplayServer.hpp"

#include <QByteArray>

#include <optional>

// Brings one window of another application forward on X11 through the window manager's activation
// (_NET_ACTIVE_WINDOW). The accessibility bus names no X window, so the window is found in the window list by its
// owner and frame, its title telling apart windows of one frame.
namespace X11WindowRaiser {

// The number of the one window of `pid` in `list` whose bounds are `frame` (every edge within a few pixels), of those
// the one titled `title` where several are; none when none or several match.
std::optional<quint64> windowFor(const std::vector<WindowInfo>& list, pid_t pid, const QRectF& frame,
                                 const QString& title);

// Finds that window in `server`'s list and activates it on `display` (empty: the default); false when it was not
// found or the request could not be made. Any thread.
bool raise(DisplayServer& server, const QByteArray& display, pid_t pid, const QRectF& frame, const QString& title);

} // namespace X11WindowRaiser
