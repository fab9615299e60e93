#pragma once

#include <QString>

#include <optional>

// The kinds of desktop session that need a backend set of their own, told apart by what the session offers rather
// than by what it calls itself.
enum class SessionKind {
    headless,     // no display (offscreen): nothing to drive
    x11,          // an X server: EWMH window list, XTest
    wlroots,      // Wayland with wlroots' virtual keyboard and sway's IPC
    kwin,         // Wayland with KWin's scripting and fake input
    otherWayland, // any other Wayland compositor (GNOME Shell among them)
};

// What the session offers, as read at start-up.
struct SessionOffer {
    QString qtPlatform;      // the Qt platform plugin in use ("xcb", "wayland", "offscreen")
    bool waylandDisplay = false; // a Wayland display is named (WAYLAND_DISPLAY), whatever Qt runs on
    bool swayIpc = false;        // SWAYSOCK names a socket
    bool kwinScripting = false;  // org.kde.KWin is on the session bus

    bool operator==(const SessionOffer&) const = default;
};

// The kind of session that offers this. A Wayland session decides even when Qt runs on Xwayland, whose X server
// sees only the Xwayland windows. Pure.
SessionKind sessionKindFor(const SessionOffer& offer);

// What this process's session offers, with Qt on `qtPlatform`. Reads the environment and the session bus.
SessionOffer currentSessionOffer(const QString& qtPlatform);

// The session a QUORVEL_SESSION value names ("x11", "sway", "kwin", "portal" for any other Wayland compositor,
// "headless"); none for any other value. Pure.
std::optional<SessionKind> sessionKindNamed(const QString& name);

// This process's kind of session, with Qt on `qtPlatform`: the one QUORVEL_SESSION names (for tests and benchmarks),
// else the one the session offers. The one place the session is told apart.
SessionKind currentSessionKind(const QString& qtPlatform);

// The session names a Wayland display, whatever Qt runs on: a native Wayland client, or an Xwayland one, knows no
// global screen coordinates of other windows there.
bool waylandDisplayNamed();
