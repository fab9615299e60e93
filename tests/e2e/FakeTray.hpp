#pragma once

#include <QByteArray>

#include <cstdint>
#include <sys/types.h>
#include <vector>

struct xcb_connection_t;

// A system tray as a desktop's panel runs one (the freedesktop system tray protocol): it takes the tray selection of
// its screen, tells every client that a tray is there, and records the windows that ask to be docked. It embeds
// nothing. The selection goes with the connection when the tray ends.
class FakeTray {
public:
    explicit FakeTray(const QByteArray& display);
    ~FakeTray();
    FakeTray(const FakeTray&) = delete;
    FakeTray& operator=(const FakeTray&) = delete;

    // Whether some tray already holds the selection on the display.
    static bool isRunning(const QByteArray& display);

    // True once this tray holds the selection.
    bool isValid() const { return m_window != 0; }
    // The windows that asked to be docked since the last call.
    std::vector<std::uint32_t> takeDockRequests();
    // The process that owns a window (_NET_WM_PID), 0 when it does not say.
    pid_t ownerOf(std::uint32_t window) const;

private:
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_window = 0;
    std::uint32_t m_opcode = 0;
};
