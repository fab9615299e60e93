#include "Executors/ActionRunner.hpp"

#include "Platform/Linux/ChildProcess.hpp"
#include "Runtime/QueueNames.hpp"
#include "Runtime/SerialQueue.hpp"

#include <QFileInfo>

#include <cerrno>

#include <signal.h>
#include <sys/wait.h>

namespace ActionRunner {

namespace {

const QString timedOutText = QStringLiteral("Action timed out after 30 seconds.");
const QString didNotExitText = QStringLiteral("Action timed out and the command-line process did not exit.");
const QString errorOutputText = QStringLiteral("Could not configure command error output.");

// After the time limit: the polite request, then SIGKILL, each with its own wait.
QString escalate(ChildProcess& child, OutputPipe& errorOutput, const Limits& limits) {
    using Clock = ChildProcess::Clock;
    if (child.peek() == ChildProcess::Peek::running)
        child.signal(SIGTERM);
    if (child.waitForExit(Clock::now() + limits.terminateGrace, &errorOutput)) {
        child.reap();
        return timedOutText;
    }
    if (child.peek() == ChildProcess::Peek::running)
        child.signal(SIGKILL);
    if (child.waitForExit(Clock::now() + limits.killWait, &errorOutput)) {
        child.reap();
        return timedOutText;
    }
    child.abandon();
    return didNotExitText;
}

} // namespace

SerialQueue& queue() {
    return SerialQueue::named(QueueNames::actions);
}

SerialQueue& spotifyQueue() {
    return SerialQueue::named(QueueNames::spotifyInstant);
}

QCoro::Task<std::optional<QString>> run(QString executable, QStringList arguments, bool spotify, Limits limits) {
    auto& lane = spotify ? spotifyQueue() : queue();
    // A named job: g++ 12 destroys a lambda temporary passed by value inside a co_await expression twice.
    auto job = [executable = std::move(executable), arguments = std::move(arguments), limits] {
        return execute(executable, arguments, limits);
    };
    co_return co_await lane.run(std::move(job));
}

std::optional<QString> execute(const QString& executable, const QStringList& arguments, const Limits& limits) {
    auto opened = OutputPipe::open(errorOutputCap);
    if (!std::holds_alternative<OutputPipe>(opened))
        return errorOutputText;
    auto& errorOutput = std::get<OutputPipe>(opened);

    auto started = ChildProcess::start({.executable = executable,
                                        .arguments = arguments,
                                        .environment = std::nullopt,
                                        .outputFd = -1,
                                        .errorFd = errorOutput.writeEnd(),
                                        .ownProcessGroup = false});
    errorOutput.closeWriteEnd();
    if (auto* failure = std::get_if<ChildProcess::StartError>(&started))
        return ChildProcesses::startErrorText(executable, *failure);
    auto& child = std::get<ChildProcess>(started);

    // Standard error is read while waiting, so a chatty child never blocks on a full pipe.
    if (!child.waitForExit(ChildProcess::Clock::now() + limits.timeout, &errorOutput))
        return escalate(child, errorOutput, limits);

    const auto status = child.reap();
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        return std::nullopt;

    errorOutput.drain();
    // The child's own words are the result: no number in them stands for a consent this system does not ask for.
    const QString text = ChildProcesses::decodedTrimmed(errorOutput.kept());
    if (!text.isEmpty())
        return text;
    // A child ended by a signal reports the signal's number, as the exit status of a terminated task does.
    int code = -1;
    if (status)
        code = WIFEXITED(*status) ? WEXITSTATUS(*status) : WIFSIGNALED(*status) ? WTERMSIG(*status) : *status;
    return QStringLiteral("Command exited with status %1.").arg(code);
}

} // namespace ActionRunner
