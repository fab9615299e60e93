#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class SerialQueue;

// Runs one built-in command line (Keynote, Spotify, Shortcuts) as a child process with this program's own
// environment, the null device as standard input and output and its standard error captured. The outcome is
// none for success, else a sentence or the child's own error output.
namespace ActionRunner {

using namespace std::chrono_literals;

// The product always runs with the defaults; tests pass short limits.
struct Limits {
    std::chrono::milliseconds timeout = 30s;       // before the polite terminate request
    std::chrono::milliseconds terminateGrace = 1s; // before SIGKILL
    std::chrono::milliseconds killWait = 1s;       // before the child is given up
};

// "varnel.desk.actions": Keynote and Shortcuts commands, one at a time.
SerialQueue& queue();
// "varnel.desk.spotify.instant": Spotify commands, which never wait behind a Keynote command.
SerialQueue& spotifyQueue();

// Suspends the caller until the command has run on its queue.
QCoro::Task<std::optional<QString>> run(QString executable, QStringList arguments, bool spotify, Limits limits = {});

// The whole blocking run of one child; runs on one of the two queues.
std::optional<QString> execute(const QString& executable, const QStringList& arguments, const Limits& limits = {});

inline constexpr qsizetype errorOutputCap = 1024;

} // namespace ActionRunner
