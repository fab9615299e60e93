#pragma once

#include "Platform/Xdg/WindowOwnership.hpp"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

// The applications' windows on an X11 desktop, read and driven through the calling thread's connection
// (X11Connection), so any thread may use it. With an EWMH window manager it goes through the manager (the client
// list, _NET_ACTIVE_WINDOW, WM_CHANGE_STATE); without one it stands in for it (top-levels, the input focus, mapping
// and WM_STATE itself). Every reading sends all its requests before it waits for the first answer.
class X11Desktop {
public:
    // One client window, as its owner labels it.
    // A client window: its pid is _NET_WM_PID, else 0.
    using Client = LabelledWindow;

    // The client windows and the one in front, read together at one moment.
    struct Snapshot {
        std::vector<Client> clients; // front first
        std::optional<std::uint32_t> active;
        bool managed = false; // an EWMH window manager runs

        // The client in front, or null.
        const Client* activeClient() const;
    };

    // The display to talk to, as DISPLAY names it; empty for the default.
    explicit X11Desktop(QByteArray display) : m_display(std::move(display)) {}
    const QByteArray& display() const { return m_display; }

    // The windows and the front in two round trips; none when the server cannot be read.
    std::optional<Snapshot> snapshot() const;
    // The client windows, front first; none when the server cannot be read.
    std::optional<std::vector<Client>> clients() const;
    // The window in front: the manager's active window, else the top-level holding the input focus.
    std::optional<std::uint32_t> activeWindow() const;
    // The process whose window is in front (its _NET_WM_PID), read afresh; none when no window is or it names none.
    std::optional<pid_t> activeProcess() const;
    // Whether an EWMH window manager runs.
    bool hasWindowManager() const;

    // Brings the windows forward, the last one on top and focused. False when the request could not be made.
    bool activate(const std::vector<std::uint32_t>& windows) const;
    // Iconifies the windows.
    bool iconify(const std::vector<std::uint32_t>& windows) const;
    // Shows iconified windows again and waits, up to `patience`, until each is shown; false when one is not by then.
    // A map is lost on a window the manager has not unmapped yet, and `iconify` may still be queued at the manager:
    // such a window (`afterIconify`: every one, since they were iconified here) is asked back in the manager's own
    // queue, behind that iconify.
    bool restore(const std::vector<std::uint32_t>& windows, bool afterIconify = false,
                 std::chrono::milliseconds patience = std::chrono::seconds(2)) const;

    // Whether the server offers the XTest extension.
    bool hasXTest() const;
    // Presses (or releases) the keys in order through XTest; false when they could not be sent.
    bool fakeKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) const;

private:
    QByteArray m_display;
};
