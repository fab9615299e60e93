#pragma once

#include "Platform/Backend/WindowStack.hpp"

#include <QByteArray>

// The X server's top-level windows, read from its window tree through the calling thread's X connection
// (X11Connection), so any thread may read them.
class X11WindowList final : public WindowStack {
public:
    // Of `display`, as DISPLAY names it (empty: the default).
    explicit X11WindowList(QByteArray display);

    // The viewable top-level windows, front to back, override-redirect ones included. A window manager's frame is
    // listed at its place in the stack and with its extent, under its client's X window id, pid (_NET_WM_PID, else
    // 0) and name (_NET_WM_NAME, else WM_NAME). Bounds are in the displays' coordinates, scaled as Qt scales them.
    // This program's own top-levels follow while they are not shown, off screen, so a panel can be looked up by its
    // title before it is ordered front.
    std::optional<std::vector<WindowInfo>> windows(const std::vector<ScreenScale>& scales) override;

private:
    QByteArray m_display;
};
