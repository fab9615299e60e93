#pragma once

#include "Platform/Linux/ChildProcess.hpp"

#include <QByteArray>
#include <QString>

#include <optional>

// A dbus-daemon of the tests' own, in a process group of its own (with whatever it starts on demand), and the
// address it listens on.
struct BusDaemon {
    ChildProcess process;
    QByteArray address;

    // Writes `configuration` to `configPath` and starts the daemon with it; waits until it prints its address.
    // None when it did not start or gave no address.
    static std::optional<BusDaemon> start(const QString& configPath, const QByteArray& configuration);
};

// Ends a child's process group (TERM, then KILL after five seconds) and reaps the child.
void stopProcessGroup(ChildProcess& child);
