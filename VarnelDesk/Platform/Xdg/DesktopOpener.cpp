/*
 * Opens a file or URL by running an opener program and turns its outcome into a sentence for the
 * user. open() queues execute() as a job and awaits it; execute() starts the opener, waits up to
 * the limit and judges the exit status and the captured error output. No text as the result means
 * that the opener succeeded or was still running at the limit.
 */
#include "Platform/Xdg/DesktopOpener.hpp"

#include "Platform/Linux/ChildProcess.hpp"
#include "Runtime/QueueNames.hpp"
#include "Runtime/SerialQueue.hpp"

#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <sys/wait.h>

namespace DesktopOpener {

SerialQueue& queue() {
    return SerialQueue::named(QueueNames::open);
}

// A program with a slash is checked where it is; a bare name is searched for in PATH.
std::optional<QString> installedOpener(const Options& options) {
    if (options.program.contains(QLatin1Char('/')))
        return QFileInfo(options.program).isExecutable() ? std::optional<QString>(options.program) : std::nullopt;
    const QString found = QStandardPaths::findExecutable(options.program);
    return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
}

// Takes its parameters by value, because a coroutine can outlive the caller's arguments while it
// is suspended.
QCoro::Task<std::optional<QString>> open(QUrl url, Options options) {
    // A named job: g++ 12 destroys a lambda temporary passed by value inside a co_await expression twice.
    auto job = [url = std::move(url), options = std::move(options)] { return execute(url, options); };
    co_return co_await queue().run(std::move(job));
}

QString failureSentence(const QUrl& url, const QString& opener, std::optional<int> waitStatus) {
    // Without a normal exit there is no exit code to read, so this comes before WEXITSTATUS.
    if (!waitStatus || !WIFEXITED(*waitStatus))
        return QStringLiteral("%1 ended before it could open this item.").arg(opener);
    // For a web address, code 2 falls through to the general sentence with its number.
    const int code = WEXITSTATUS(*waitStatus);
    // xdg-open's exit statuses: 2 the file is not there, 3 no tool it needs was found, 4 opening failed.
    if (url.isLocalFile() && code == 2)
        return QStringLiteral("This file does not exist.");
    if (code == 3 || code == 4)
        return url.isLocalFile()
                   ? QStringLiteral("No application could open this file. Choose one for this kind of file in your "
                                    "desktop’s settings.")
                   : QStringLiteral("No web browser could open this address. Choose a default web browser in your "
                                    "desktop’s settings.");
    return QStringLiteral("%1 could not open this item (exit status %2).").arg(opener).arg(code);
}

std::optional<QString> execute(const QUrl& url, const Options& options) {
    const QString item = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    // The opener reads a leading "-" as an option of its own.
    if (item.isEmpty() || item.startsWith(QLatin1Char('-')))
        return QStringLiteral("This item cannot be opened: “%1” is not a file or web address.").arg(item);
    // An opener that was not found is still tried under its given name, so that the failed start
    // words the message.
    const QString program = installedOpener(options).value_or(options.program);

    auto opened = OutputPipe::open(errorOutputCap);
    if (!std::holds_alternative<OutputPipe>(opened))
        return QStringLiteral("Could not configure the opener's error output.");
    auto& errorOutput = std::get<OutputPipe>(opened);
    auto started = ChildProcess::start({.executable = program,
                                        .arguments = {item},
                                        .environment = std::nullopt,
                                        .outputFd = -1,
                                        .errorFd = errorOutput.writeEnd(),
                                        .ownProcessGroup = true});
    // While this process held a write end of its own, the pipe would never report its end, even
    // after the opener had exited.
    errorOutput.closeWriteEnd();
    if (auto* failure = std::get_if<ChildProcess::StartError>(&started))
        return ChildProcesses::startErrorText(program, *failure);
    auto& child = std::get<ChildProcess>(started);
    if (!child.waitForExit(ChildProcess::Clock::now() + options.limit, &errorOutput)) {
        // An opener may stay as long as the application it runs, so reaching the limit is no
        // failure: the child is let go.
        child.abandon();
        return std::nullopt;
    }
    const auto status = child.reap();
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        return std::nullopt;
    // Takes in what is left in the pipe before kept() is read below.
    errorOutput.drain();
    const QString sentence = failureSentence(url, QFileInfo(program).fileName(), status);
    // The opener's own words (often one line per browser it tried) follow the sentence, for the details.
    if (QString text = ChildProcesses::decodedTrimmed(errorOutput.kept()); !text.isEmpty())
        return sentence + QStringLiteral("\n\n") + text;
    return sentence;
}

} // namespace DesktopOpener
