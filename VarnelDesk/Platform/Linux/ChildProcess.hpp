#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <variant>

#include <sys/types.h>

// Blocking building blocks for watched child processes: a pipe the parent drains without ever blocking, and a
// child started with posix_spawn that can be waited for with a deadline, signalled and reaped. They run on a
// worker queue; nothing here touches Qt's event loop.

// The read side of a pipe whose write end goes to a child. Reads are non-blocking and keep at most `cap` bytes;
// everything beyond the cap is still read and dropped, so a writer never stalls on a full pipe.
class OutputPipe {
public:
    enum class OpenError { pipe, flags };
    static std::variant<OutputPipe, OpenError> open(qsizetype cap);

    OutputPipe(OutputPipe&& other) noexcept;
    OutputPipe& operator=(OutputPipe&& other) noexcept;
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;
    ~OutputPipe();

    int writeEnd() const { return m_writeFd; }
    int readEnd() const { return m_readFd; }
    void closeWriteEnd();

    // Up to `maxReads` reads of at most one buffer each, stopping at the first that would block.
    void drain(int maxReads = 8);
    // True once every writer has closed its end and all was read, or reading failed.
    bool isFinished() const { return m_finished; }
    void markFinished() { m_finished = true; }

    const QByteArray& kept() const { return m_kept; }
    bool isTruncated() const { return m_truncated; }

    static constexpr qsizetype bufferSize = 4096;

private:
    OutputPipe(int readFd, int writeFd, qsizetype cap);

    int m_readFd = -1;
    int m_writeFd = -1;
    qsizetype m_cap = 0;
    QByteArray m_kept;
    bool m_truncated = false;
    bool m_finished = false;
};

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    struct Launch {
        QString executable;
        QStringList arguments; // after the program name, which is the executable path
        // Exactly these NAME=value entries; absent means this program's own environment.
        std::optional<QList<QByteArray>> environment;
        int outputFd = -1; // duplicated onto descriptor 1; -1 for the null device
        int errorFd = -1;  // duplicated onto descriptor 2; -1 for the null device
        bool ownProcessGroup = false;
        int inputFd = -1;              // duplicated onto descriptor 0; -1 for the null device
        QString workingDirectory = {}; // empty: this program's
        bool ownSession = false;       // a session of its own (so no terminal of ours), which it leads with its group
    };

    // Where starting failed: the spawn set-up (attributes, file actions, their settings), copying the argument
    // or environment vectors, or posix_spawn itself with `error` set to its error code.
    enum class Stage { attributes, fileActions, setup, arguments, environment, spawn };
    struct StartError {
        Stage stage;
        int error = 0;
    };

    // Only descriptors 0 to 2 stay open in the child.
    static std::variant<ChildProcess, StartError> start(const Launch& launch);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still unreaped here is killed (with its group when it leads one) and reaped in the background.
    ~ChildProcess();

    pid_t pid() const { return m_pid; }

    // Whether the child has exited, without reaping it or waiting.
    enum class Peek { running, exited, failed };
    Peek peek() const;

    // Waits until the child exits or `deadline` passes, draining `output` (when given) as data arrives.
    // Never reaps. True when the child has exited.
    bool waitForExit(Clock::time_point deadline, OutputPipe* output = nullptr);

    void signal(int signalNumber) const;
    void signalGroup(int signalNumber) const;

    // Blocks until the child is reaped and gives its raw wait status; absent when it cannot be reaped.
    std::optional<int> reap();
    // Leaves an unresponsive child to a background reaper so that it does not linger as a zombie.
    void abandon();

    bool isReaped() const { return m_reaped; }

private:
    ChildProcess(pid_t pid, int pidFd, bool ownGroup);

    pid_t m_pid = -1;
    int m_pidFd = -1; // readable once the child has exited; -1 where pidfd_open is unavailable
    bool m_ownGroup = false;
    bool m_reaped = false;
};

namespace ChildProcesses {

// The sentence every runner gives when the program to start does not exist.
QString missingProgramText(const QString& executable);

// The sentence for a child that could not be started.
QString startErrorText(const QString& executable, const ChildProcess::StartError& failure);

// The system's text for an error code.
QString errorText(int error);

// Decoded as UTF-8 with ill-formed sequences replaced, trimmed of white space and line breaks at both ends.
QString decodedTrimmed(const QByteArray& bytes);

} // namespace ChildProcesses
