/*
 * Picks one window out of a window list by owner and geometry and hands its number to X11Desktop
 * for activation. windowFor() works on the list alone; raise() fetches the list and makes the
 * request.
 */
#include "Platform/X11/X11WindowRaiser.hpp"

#include "Platform/X11/X11Desktop.hpp"

#include <cmath>
#include <limits>

namespace X11WindowRaiser {

std::optional<quint64> windowFor(const std::vector<WindowInfo>& list, pid_t pid, const QRectF& frame,
                                 const QString& title) {
    // A frame whose left edge is at 100 matches bounds with a left edge from 92 to 108.
    constexpr double tolerance = 8;
    const auto near = [](double a, double b) { return std::abs(a - b) <= tolerance; };
    std::vector<const WindowInfo*> matches;
    for (const WindowInfo& window : list) {
        if (window.ownerProcessIdentifier == pid && near(window.bounds.left(), frame.left()) &&
            near(window.bounds.top(), frame.top()) && near(window.bounds.width(), frame.width()) &&
            near(window.bounds.height(), frame.height()))
            matches.push_back(&window);
    }
    // A single match stands whatever its title.
    if (matches.size() > 1)
        std::erase_if(matches, [&title](const WindowInfo* window) { return window->title != title; });
    if (matches.size() != 1)
        return std::nullopt;
    return matches.front()->number;
}

bool raise(DisplayServer& server, const QByteArray& display, pid_t pid, const QRectF& frame, const QString& title) {
    const auto list = server.windowList();
    if (!list)
        return false;
    const auto number = windowFor(*list, pid, frame, title);
    // X window ids have 32 bits; a larger number would be cut down to another id.
    if (!number || *number > std::numeric_limits<std::uint32_t>::max())
        return false;
    return X11Desktop(display).activate({std::uint32_t(*number)});
}

} // namespace X11WindowRaiser
