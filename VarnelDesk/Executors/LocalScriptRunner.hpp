#pragma once

#include "Runtime/Cancellation.hpp"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>
#include <optional>

class LocalAction;
class SerialQueue;

// Runs approved user scripts as watched child processes: each leads its own process group, sees a fixed
// environment and search path, has only descriptors 0 to 2 open and its output kept to 8192 bytes. Also lists
// the user's Apple Shortcuts through the Shortcuts tool.
namespace LocalScriptRunner {

using namespace std::chrono_literals;

struct Result {
    QString output;                 // standard output and error together, trimmed, with the marker when cut
    std::optional<QString> failure; // absent on success
    bool operator==(const Result&) const = default;
};

// Set by whoever cancels (any thread), read by the watching loop; the lock guards every access.
class CancellationFlag {
public:
    void set() {
        std::lock_guard guard(m_lock);
        m_value = true;
    }
    bool isSet() const {
        std::lock_guard guard(m_lock);
        return m_value;
    }

private:
    mutable std::mutex m_lock;
    bool m_value = false;
};

// The product uses the defaults; tests and benchmarks shorten the grace.
struct Limits {
    std::chrono::milliseconds terminateGrace = 150ms; // between SIGTERM and SIGKILL to the group
};

inline constexpr qsizetype outputCap = 8192;
inline const QString truncationMarker = QStringLiteral("\n[Output truncated]");
inline const QByteArray searchPath = "PATH=/usr/bin:/bin:/usr/sbin:/sbin:/opt/homebrew/bin:/usr/local/bin";
inline const QString shortcutsTool = QStringLiteral("/usr/bin/shortcuts");

// "varnel.desk.local-actions": scripts, one at a time.
SerialQueue& queue();
// "varnel.desk.shortcut-list": the Shortcuts listing.
SerialQueue& discoveryQueue();

// Never fails: every problem becomes the result's failure. Cancelling `cancellation` stops the child.
QCoro::Task<Result> run(LocalAction action, std::chrono::milliseconds timeout, CancellationToken cancellation = {},
                        Limits limits = {});

// The names of the user's shortcuts in the tool's order; throws InvalidSettings with the run's failure text.
QCoro::Task<QStringList> shortcutNames(QString tool = shortcutsTool, std::chrono::milliseconds timeout = 5s);

// The child's whole environment: HOME, USER, LOGNAME, TMPDIR, LANG and LC_ALL where this program has them,
// then the fixed search path.
QList<QByteArray> scriptEnvironment();

// The whole blocking run of one child; runs on one of the two queues.
Result execute(const QString& executable, const QStringList& arguments, std::chrono::milliseconds timeout,
               const CancellationFlag& cancellation, const Limits& limits = {});

} // namespace LocalScriptRunner
