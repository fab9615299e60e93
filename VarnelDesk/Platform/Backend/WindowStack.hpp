#pragma once

#include "Platform/DisplayServer.hpp"

#include <QRect>

#include <optional>
#include <vector>

// Every application's top-level windows as a display server that stacks them itself tells them whole (the X server),
// in the order and places the display server's list answers. Any thread.
class WindowStack {
public:
    virtual ~WindowStack() = default;

    // How Qt maps one screen's native pixels to its own coordinates: the origin stays, distances shrink by the ratio.
    struct ScreenScale {
        QRect geometry; // Qt's coordinates
        qreal ratio = 1;
    };

    // The windows front to back, placed by `scales` (the main screen first); none when they cannot be read.
    virtual std::optional<std::vector<WindowInfo>> windows(const std::vector<ScreenScale>& scales) = 0;
};
