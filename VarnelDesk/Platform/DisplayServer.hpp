#pragma once

#include "Runtime/Notice.hpp"

#include <QRectF>
#include <QString>

#include <optional>
#include <sys/types.h>
#include <vector>

// One window of the window server's list.
struct WindowInfo {
    quint64 number = 0;
    pid_t ownerProcessIdentifier = 0;
    int layer = 0;
    QRectF bounds; // global coordinates, origin at the top left of the main display, y down; empty when unknown
    QString title;
    bool isOnScreen = true;
    bool isFullScreen = false; // where the desktop tells

    bool operator==(const WindowInfo&) const = default;
};

// One display.
struct DisplayInfo {
    quint32 identifier = 0;
    QRectF bounds; // global coordinates, as WindowInfo::bounds
    bool isBuiltIn = false;
    bool isMirrored = false;
    bool isActive = true;
    bool isMain = false;

    bool operator==(const DisplayInfo&) const = default;
};

// The windows on screen and the displays. Any thread.
class DisplayServer {
public:
    virtual ~DisplayServer() = default;

    // The windows of every application, front to back; nothing when the list cannot be read.
    virtual std::optional<std::vector<WindowInfo>> windowList() = 0;
    // The displays, the main one first; nothing when they cannot be read.
    virtual std::optional<std::vector<DisplayInfo>> displays() = 0;
    // Why the list here cannot say where windows are and which is on top, in a user's words; none when it can. The
    // list then still names each window's process and title, in no particular order and without bounds.
    virtual std::optional<QString> windowPlacesUnavailableReason() { return std::nullopt; }
    // Asks the desktop to show the listed window full screen on its output again; false where it takes no such
    // request or the window is gone.
    virtual bool makeFullScreen(quint64 /*number*/) { return false; }

    // Displays were added, removed or rearranged. Posted on the main thread.
    Notice& displaysChanged() { return m_displaysChanged; }

private:
    Notice m_displaysChanged;
};
