#include "Executors/LocalScriptRunner.hpp"

#include "Platform/Linux/ChildProcess.hpp"
#include "Runtime/QueueNames.hpp"
#include "Runtime/SerialQueue.hpp"
#include "VarnelCore/LocalAction.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/Text.hpp"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include <signal.h>
#include <sys/wait.h>

namespace LocalScriptRunner {

namespace {

constexpr auto pollWait = 50ms;

// What one run left behind, before it becomes a Result.
struct Collected {
    QByteArray bytes;
    bool truncated = false;
    std::optional<QString> failure;
};

Collected failed(const QString& text) {
    return Collected{{}, false, text};
}

QString startFailureText(const QString& executable, const ChildProcess::StartError& failure) {
    switch (failure.stage) {
    case ChildProcess::Stage::attributes:
        return QStringLiteral("Could not configure script process.");
    case ChildProcess::Stage::fileActions:
        return QStringLiteral("Could not configure script input and output.");
    case ChildProcess::Stage::setup:
        return QStringLiteral("Could not configure script process group.");
    case ChildProcess::Stage::arguments:
        return QStringLiteral("Could not prepare script.");
    case ChildProcess::Stage::environment:
        return QStringLiteral("Could not prepare script environment.");
    case ChildProcess::Stage::spawn:
        break;
    }
    // A missing osascript or shortcuts tool says so, rather than the bare "No such file or directory".
    if ((failure.error == ENOENT || failure.error == ENOTDIR) && !QFileInfo::exists(executable))
        return ChildProcesses::missingProgramText(executable);
    return ChildProcesses::errorText(failure.error);
}

Collected collect(const QString& executable, const QStringList& arguments, std::chrono::milliseconds timeout,
                  const CancellationFlag& cancellation, const Limits& limits) {
    using Clock = ChildProcess::Clock;
    if (cancellation.isSet())
        return failed(QStringLiteral("Cancelled."));

    auto opened = OutputPipe::open(outputCap);
    if (auto* error = std::get_if<OutputPipe::OpenError>(&opened))
        return failed(*error == OutputPipe::OpenError::pipe ? QStringLiteral("Could not open script output.")
                                                            : QStringLiteral("Could not configure script output."));
    auto& output = std::get<OutputPipe>(opened);

    // Standard output and standard error share the one pipe.
    auto started = ChildProcess::start({.executable = executable,
                                        .arguments = arguments,
                                        .environment = scriptEnvironment(),
                                        .outputFd = output.writeEnd(),
                                        .errorFd = output.writeEnd(),
                                        .ownProcessGroup = true});
    output.closeWriteEnd();
    if (auto* failure = std::get_if<ChildProcess::StartError>(&started))
        return failed(startFailureText(executable, *failure));
    auto& child = std::get<ChildProcess>(started);

    const auto deadline = Clock::now() + timeout;
    std::optional<QString> failure;
    std::optional<int> status;
    bool terminate = false;
    for (;;) {
        output.drain();
        const auto peek = child.peek();
        if (peek == ChildProcess::Peek::exited) {
            // Whatever the script left running in the background ends with it.
            child.signalGroup(SIGKILL);
            status = child.reap();
            break;
        }
        if (peek == ChildProcess::Peek::failed) {
            // Without an exit status the child cannot be watched any further: end it rather than leave it
            // running past its limit beside the next script.
            failure = QStringLiteral("Could not read script exit status.");
            child.signalGroup(SIGKILL);
            child.signal(SIGKILL);
            child.reap();
            break;
        }
        const auto now = Clock::now();
        if (cancellation.isSet() || now >= deadline) {
            terminate = true;
            break;
        }
        // Wakes for output, for the exit, or after one poll wait to look at the flag and the clock again.
        child.waitForExit(std::min(now + pollWait, deadline), &output);
    }

    if (terminate) {
        failure = cancellation.isSet() ? QStringLiteral("Cancelled.") : QStringLiteral("Script execution timed out.");
        child.signalGroup(SIGTERM);
        // Once the script itself has gone, the rest of its group gets no further grace.
        child.waitForExit(Clock::now() + limits.terminateGrace, &output);
        child.signalGroup(SIGKILL);
        status = child.reap();
    }

    output.drain();
    if (!failure && status && *status != 0) {
        const int number = WIFSIGNALED(*status) ? WTERMSIG(*status) : WEXITSTATUS(*status);
        failure = QStringLiteral("Script exited with status %1.").arg(number);
    }
    return Collected{output.kept(), output.isTruncated(), failure};
}

Result resultOf(const Collected& collected) {
    QString output = ChildProcesses::decodedTrimmed(collected.bytes);
    if (collected.truncated)
        output += truncationMarker;
    return Result{output, collected.failure};
}

QStringList namesIn(const Collected& collected) {
    static const QRegularExpression lineEnds(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    QStringList names = ChildProcesses::decodedTrimmed(collected.bytes).split(lineEnds, Qt::SkipEmptyParts);
    // A listing cut by the cap may end inside a name: that prefix is not a shortcut, so it is not offered. Blanks
    // alone after the last line end are no name at all, and trimming has already dropped them.
    if (collected.truncated && !names.isEmpty()) {
        const QString kept = QString::fromUtf8(collected.bytes);
        if (!Text::trimmed(kept.mid(kept.lastIndexOf(lineEnds) + 1)).isEmpty())
            names.removeLast();
    }
    names.removeAll(truncationMarker.mid(1));
    return names;
}

// Arguments and jobs are named locals here: g++ 12 mishandles temporaries inside co_await expressions.
QCoro::Task<Collected> collectOn(SerialQueue& queue, QString executable, QStringList arguments,
                                 std::chrono::milliseconds timeout, CancellationToken cancellation, Limits limits) {
    auto flag = std::make_shared<CancellationFlag>();
    // The handler only marks the flag; the watching loop does the stopping.
    const auto registration = cancellation.onCancel([flag] { flag->set(); });
    auto job = [flag, executable = std::move(executable), arguments = std::move(arguments), timeout, limits] {
        return collect(executable, arguments, timeout, *flag, limits);
    };
    co_return co_await queue.run(std::move(job));
}

} // namespace

SerialQueue& queue() {
    return SerialQueue::named(QueueNames::localActions);
}

SerialQueue& discoveryQueue() {
    return SerialQueue::named(QueueNames::shortcutList, SerialQueue::Priority::background);
}

QList<QByteArray> scriptEnvironment() {
    QList<QByteArray> entries;
    for (const char* name : {"HOME", "USER", "LOGNAME", "TMPDIR", "LANG", "LC_ALL"}) {
        if (const char* value = std::getenv(name))
            entries.append(QByteArray(name) + '=' + value);
    }
    entries.append(searchPath);
    return entries;
}

Result execute(const QString& executable, const QStringList& arguments, std::chrono::milliseconds timeout,
               const CancellationFlag& cancellation, const Limits& limits) {
    return resultOf(collect(executable, arguments, timeout, cancellation, limits));
}

QCoro::Task<Result> run(LocalAction action, std::chrono::milliseconds timeout, CancellationToken cancellation,
                        Limits limits) {
    if (!action.isApproved())
        co_return Result{{}, QStringLiteral("Local approval required.")};
    try {
        action.validate();
    } catch (const InvalidSettings& error) {
        co_return Result{{}, error.message()};
    }
    QString program = executable(action.language());
    QStringList programArguments = arguments(action.language(), action.source());
    const auto collected = co_await collectOn(queue(), std::move(program), std::move(programArguments), timeout,
                                              std::move(cancellation), limits);
    co_return resultOf(collected);
}

QCoro::Task<QStringList> shortcutNames(QString tool, std::chrono::milliseconds timeout) {
    QStringList listArguments{QStringLiteral("list")};
    const auto collected =
        co_await collectOn(discoveryQueue(), std::move(tool), std::move(listArguments), timeout, {}, Limits{});
    if (collected.failure)
        throw InvalidSettings(*collected.failure);
    co_return namesIn(collected);
}

} // namespace LocalScriptRunner
