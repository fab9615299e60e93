#pragma once

#include "Platform/Linux/ChildProcess.hpp"

#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <vector>

// A GNOME Shell session of the tests' own: headless with two virtual monitors (1280×720, 1024×768), Wayland with
// Xwayland beside it, on a session bus of its own that starts the desktop portals and the accessibility bus on demand,
// and a system bus of its own (the shell asks it for the login manager). Everything lives in a temporary folder, which
// is also HOME and XDG_RUNTIME_DIR, settings included. Started before the application object, so that it and
// every program the tests start use it; stopped, with every process it started, at the end.
class GnomeSession {
public:
    GnomeSession() = default;
    GnomeSession(const GnomeSession&) = delete;
    GnomeSession& operator=(const GnomeSession&) = delete;
    ~GnomeSession();

    // Starts the buses and the shell and points this process's environment at them; the reason when it could not.
    std::optional<QString> start();
    // Waits until the shell owns its name and shows its Wayland and X displays, then lets the bus start the portals
    // with them; the reason when it does not.
    std::optional<QString> waitUntilReady();

    QString root() const { return m_root.path(); }
    // Turns the accessibility bus on, as a desktop's settings would; whether the bus took it.
    static bool turnOnAccessibility();
    static constexpr const char* shellPath = "/usr/bin/gnome-shell";
    static constexpr const char* portalPath = "/usr/libexec/xdg-desktop-portal-gnome";
    static constexpr const char* python = "/usr/bin/python3";

private:
    void stop();

    QTemporaryDir m_root;
    std::vector<ChildProcess> m_processes; // stopped in reverse order
};
