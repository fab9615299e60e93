#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class SerialQueue;

// Runs one built-in child process (Run Shortcut's tool) with this program's own environment, the null device as
// standard input and output and its standard error captured. The outcome is none for success, else a sentence or the
// child's own error output.
namespace ActionRunner {

using namespace std::chrono_literals;

// The product always runs with the defaults; tests pass short limits.
struct Limits {
    std::chrono::milliseconds timeout = 30s;       // before the polite terminate request
    std::chrono::milliseconds terminateGrace = 1s; // before SIGKILL
    std::chrono::milliseconds killWait = 1s;       // before the child is given up
};

// "varnel.desk.actions": built-in child processes, one at a time.
SerialQueue& queue();
// "varnel.desk.spotify.instant": Spotify's own cue work, which never waits behind a presentation.
SerialQueue& spotifyQueue();

// Suspends the caller until the command has run on its queue.
QCoro::Task<std::optional<QString>> run(QString executable, QStringList arguments, bool spotify, Limits limits = {});

// The whole blocking run of one child; runs on one of the two queues.
std::optional<QString> execute(const QString& executable, const QStringList& arguments, const Limits& limits = {});

inline constexpr qsizetype errorOutputCap = 1024;

} // namespace ActionRunner
