#pragma once

#include "Platform/Linux/ChildProcess.hpp"

#include <QDBusMessage>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A session bus of the tests' own with the accessibility bus on it, as a desktop session starts them: dbus-daemon
// with a configuration of ours, and at-spi-bus-launcher (which starts the accessibility bus and, on demand, its
// registry). Everything lives in a temporary folder, which is also XDG_RUNTIME_DIR, and settings stay in memory
// (GSETTINGS_BACKEND=memory), so nothing of the user's session is touched. Started before the application object,
// so that it and every application the tests start use it; stopped, with every process it started, at the end.
//
//     PrivateBus bus;
//     const auto failure = bus.start();  // before the application object
//     QApplication app(argc, argv);
//     bus.waitUntilReady();
class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus();

    // Starts both buses and points this process's environment at them; the reason when it could not.
    std::optional<QString> start();
    // Waits until the accessibility bus can be found (needs the application object); the reason when it cannot.
    std::optional<QString> waitUntilReady();
    bool isRunning() const { return m_launcher.has_value(); }

    // Turns the accessibility bus on or off for the session, as a desktop's settings would (Qt applications join it
    // only while it is on); the bus's answer.
    static QDBusMessage setAccessibilityEnabled(bool enabled);

    static constexpr const char* launcherPath = "/usr/libexec/at-spi-bus-launcher";

    // Ends a started child's process group (TERM, then KILL after five seconds) and reaps the child.
    static void stopGroup(std::optional<ChildProcess>& child);

private:
    void stop();

    QTemporaryDir m_root;
    std::optional<ChildProcess> m_session;
    std::optional<ChildProcess> m_launcher;
};
