#pragma once

#include "support/PrivateSessionBus.hpp"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

using PrivateBus = PrivateSessionBus;

// One run of the suite's fake player (tests/mpris/player) on a private bus, and what it logged.
class FakePlayer {
public:
    struct Line {
        std::chrono::nanoseconds at; // on the boot-time clock, as the platform clock counts
        QString call;
        QString value;
    };

    // The command line that starts a player on `bus` logging to `log`, with `flags` for its behaviour.
    static QStringList commandLine(const PrivateBus& bus, const QString& log, const QStringList& flags);

    // Starts the player and waits until it owns Spotify's name, or waits in the queue for it.
    FakePlayer(const PrivateBus& bus, const QString& name, const QStringList& flags);
    ~FakePlayer();

    bool isReady() const { return m_ready; }
    bool hasQuit() const { return m_process.state() == QProcess::NotRunning; }
    qint64 pid() const { return m_pid; }
    void kill();

    std::vector<Line> lines() const;
    std::vector<Line> calls(const QString& call) const;
    // The volumes written, as the program's 0 to 100.
    std::vector<int> volumesWritten() const;
    bool logged(const QString& call) const { return !calls(call).empty(); }

private:
    QString m_log;
    QProcess m_process;
    qint64 m_pid = 0;
    bool m_ready = false;
};
