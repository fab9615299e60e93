/*
 * Starts a child with posix_spawn, waits for it while collecting its output, and takes its exit
 * status. A caller opens an OutputPipe, passes the write end to start() in the Launch, and closes
 * its own copy so that end of file can arrive. waitForExit() polls the child's pidfd and the pipe
 * together but leaves the child unreaped, so its pid stays valid for signals until reap() or
 * abandon(). A ChildProcess destroyed before that kills its child. The remaining functions turn
 * start failures and output bytes into text.
 */
#include "Platform/Linux/ChildProcess.hpp"

#include "VarnelCore/Text.hpp"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Where the system cannot tell us that a child exited, the wait wakes this often to ask.
constexpr auto exitCheckInterval = 50ms;

// Resetting the caller's variable makes a second close do nothing; by then the number may belong
// to a descriptor another thread has opened.
void closeQuietly(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void sleepFor(std::chrono::milliseconds duration) {
    timespec request{static_cast<time_t>(duration.count() / 1000),
                     static_cast<long>(duration.count() % 1000) * 1000000};
    // When a signal interrupts it, nanosleep writes the time left into request, so the loop sleeps
    // the remainder and does not start over. 1500 ms begins as 1 s and 500000000 ns.
    while (::nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
}

// Owns the C strings handed to posix_spawn and the null-terminated vector that points at them.
class CStringVector {
public:
    void add(QByteArray text) { m_storage.push_back(std::move(text)); }
    // The pointers are rebuilt on each call because add() may move the stored arrays; they hold
    // until the next add() or data(). With nothing added the result is just the terminating null,
    // a valid empty list.
    char** data() {
        m_pointers.clear();
        m_pointers.reserve(m_storage.size() + 1);
        for (auto& text : m_storage)
            m_pointers.push_back(text.data());
        m_pointers.push_back(nullptr);
        return m_pointers.data();
    }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char*> m_pointers;
};

// Each flag is set once its init call has succeeded, so an early return from start() destroys
// exactly what was initialised.
struct SpawnResources {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t fileActions;
    bool hasAttributes = false;
    bool hasFileActions = false;
    ~SpawnResources() {
        if (hasFileActions)
            posix_spawn_file_actions_destroy(&fileActions);
        if (hasAttributes)
            posix_spawnattr_destroy(&attributes);
    }
};

// Stops adding settings at the first failure and reports only false, which is why start() gives
// Stage::setup with error 0.
bool configure(SpawnResources& spawn, const ChildProcess::Launch& launch) {
    // A clean signal state: the child must not inherit a worker thread's mask or a signal this program ignores.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // A session leader leads its process group too, and cannot be moved to another.
    if (launch.ownSession)
        flags |= POSIX_SPAWN_SETSID;
    else if (launch.ownProcessGroup)
        flags |= POSIX_SPAWN_SETPGROUP;
    bool ok = posix_spawnattr_setflags(&spawn.attributes, flags) == 0 &&
              posix_spawnattr_setsigmask(&spawn.attributes, &none) == 0 &&
              posix_spawnattr_setsigdefault(&spawn.attributes, &all) == 0;
    // Group 0 means a new group whose id is the child's own pid; signalGroup() relies on that when
    // it signals -m_pid.
    if (launch.ownProcessGroup && !launch.ownSession)
        ok = ok && posix_spawnattr_setpgroup(&spawn.attributes, 0) == 0;

    auto* actions = &spawn.fileActions;
    // The actions run in the child in the order added. A dup2 copy loses close-on-exec, so a pipe
    // end opened with O_CLOEXEC survives as 0, 1 or 2. The close of everything from 3 up must stay
    // last, or it would close the sources of these copies before they are made.
    ok = ok && (launch.inputFd < 0 ? posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0)
                                   : posix_spawn_file_actions_adddup2(actions, launch.inputFd, 0)) == 0;
    ok = ok && (launch.outputFd < 0 ? posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0)
                                    : posix_spawn_file_actions_adddup2(actions, launch.outputFd, 1)) == 0;
    ok = ok && (launch.errorFd < 0 ? posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0)
                                   : posix_spawn_file_actions_adddup2(actions, launch.errorFd, 2)) == 0;
    // The change of directory happens before the program is executed, so a relative executable
    // path is resolved against the new directory.
    if (!launch.workingDirectory.isEmpty())
        ok = ok &&
             posix_spawn_file_actions_addchdir_np(actions, QFile::encodeName(launch.workingDirectory).constData()) == 0;
    // Nothing of this program (sockets, other children's pipes) leaks into the child.
    ok = ok && posix_spawn_file_actions_addclosefrom_np(actions, 3) == 0;
    return ok;
}

} // namespace

// MARK: OutputPipe

OutputPipe::OutputPipe(int readFd, int writeFd, qsizetype cap) : m_readFd(readFd), m_writeFd(writeFd), m_cap(cap) {
    // Reserves 64 KiB at most, so a large cap costs memory only when the child really writes that
    // much.
    m_kept.reserve(std::min<qsizetype>(cap, 64 * 1024));
}

std::variant<OutputPipe, OutputPipe::OpenError> OutputPipe::open(qsizetype cap) {
    int fds[2];
    // Close-on-exec from the start, so a child spawned by another thread meanwhile never holds the write end.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return OpenError::pipe;
    // Only the read end becomes non-blocking, so that drain() can stop at an empty pipe. The write
    // end stays blocking because the child inherits that mode and would otherwise see its writes
    // fail when the pipe is full.
    const int flags = ::fcntl(fds[0], F_GETFL);
    if (flags < 0 || ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return OpenError::flags;
    }
    return OutputPipe(fds[0], fds[1], cap);
}

OutputPipe::OutputPipe(OutputPipe&& other) noexcept
    : m_readFd(std::exchange(other.m_readFd, -1)), m_writeFd(std::exchange(other.m_writeFd, -1)), m_cap(other.m_cap),
      m_kept(std::move(other.m_kept)), m_truncated(other.m_truncated), m_finished(other.m_finished) {}

OutputPipe& OutputPipe::operator=(OutputPipe&& other) noexcept {
    // Without this check, assigning a pipe to itself would close the very descriptors it is meant
    // to keep.
    if (this != &other) {
        closeQuietly(m_readFd);
        closeQuietly(m_writeFd);
        m_readFd = std::exchange(other.m_readFd, -1);
        m_writeFd = std::exchange(other.m_writeFd, -1);
        m_cap = other.m_cap;
        m_kept = std::move(other.m_kept);
        m_truncated = other.m_truncated;
        m_finished = other.m_finished;
    }
    return *this;
}

OutputPipe::~OutputPipe() {
    closeQuietly(m_readFd);
    closeQuietly(m_writeFd);
}

// To be called once the child has been started: while this process holds a write end, the reader
// gets no end of file even after the child has gone.
void OutputPipe::closeWriteEnd() {
    closeQuietly(m_writeFd);
}

// The number of reads is bounded so that a child writing without pause cannot keep waitForExit()
// from checking its deadline. An interrupted read uses up one attempt as well.
void OutputPipe::drain(int maxReads) {
    std::array<char, bufferSize> buffer;
    for (int attempt = 0; attempt < maxReads && !m_finished; ++attempt) {
        const ssize_t count = ::read(m_readFd, buffer.data(), buffer.size());
        if (count > 0) {
            // Bytes beyond the cap are still read, then dropped, so the child does not block on a
            // full pipe. With a cap of 10 and 8 bytes kept, a read of 5 keeps 2 and sets
            // m_truncated; a read of exactly 2 does not.
            const qsizetype room = m_cap - m_kept.size();
            m_kept.append(buffer.data(), std::min<qsizetype>(count, room));
            if (count > room)
                m_truncated = true;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // Empty for now but still open at the other end, so the pipe is not finished and a later
        // call may find more.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        m_finished = true; // end of file, or an error that further reads would only repeat
    }
}

// MARK: ChildProcess

ChildProcess::ChildProcess(pid_t pid, int pidFd, bool ownGroup) : m_pid(pid), m_pidFd(pidFd), m_ownGroup(ownGroup) {}

// The source is left with no pid and marked as reaped, so its destructor neither kills nor waits
// for the child that has moved.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_pidFd(std::exchange(other.m_pidFd, -1)), m_ownGroup(other.m_ownGroup),
      m_reaped(std::exchange(other.m_reaped, true)) {}

ChildProcess::~ChildProcess() {
    // The signal has to go out before abandon(), which marks the child as reaped and so turns
    // later signals into nothing. Reaping is left to abandon()'s thread so that the destructor
    // does not block.
    if (m_pid > 0 && !m_reaped) {
        if (m_ownGroup)
            signalGroup(SIGKILL);
        else
            signal(SIGKILL);
        abandon();
    }
    closeQuietly(m_pidFd);
}

// Everything is prepared before the spawn, so an error from any earlier stage means that no child
// exists.
std::variant<ChildProcess, ChildProcess::StartError> ChildProcess::start(const Launch& launch) {
    SpawnResources spawn;
    if (const int rc = posix_spawnattr_init(&spawn.attributes); rc != 0)
        return StartError{Stage::attributes, rc};
    spawn.hasAttributes = true;
    if (const int rc = posix_spawn_file_actions_init(&spawn.fileActions); rc != 0)
        return StartError{Stage::fileActions, rc};
    spawn.hasFileActions = true;
    if (!configure(spawn, launch))
        return StartError{Stage::setup, 0};

    const QByteArray path = QFile::encodeName(launch.executable);
    CStringVector arguments;
    CStringVector environment;
    try {
        // The path is also argv[0]. It is encoded as a file name, whereas the arguments after it
        // are passed as UTF-8.
        arguments.add(path);
        for (const auto& argument : launch.arguments)
            arguments.add(argument.toUtf8());
    } catch (const std::bad_alloc&) {
        return StartError{Stage::arguments, ENOMEM};
    }
    try {
        if (launch.environment) {
            for (const auto& entry : *launch.environment)
                environment.add(entry);
        }
    } catch (const std::bad_alloc&) {
        return StartError{Stage::environment, ENOMEM};
    }

    pid_t pid = -1;
    // No environment given means the child inherits ours; one that is given but empty starts it
    // with no variables at all.
    char** envp = launch.environment ? environment.data() : environ;
    if (const int rc =
            posix_spawn(&pid, path.constData(), &spawn.fileActions, &spawn.attributes, arguments.data(), envp);
        rc != 0)
        return StartError{Stage::spawn, rc};

    // Our own unreaped child cannot be replaced by another process, so opening its descriptor now is safe.
    // Through syscall(): glibc 2.36 declares pidfd_open without C linkage.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // If no pidfd could be opened it is -1, and waitForExit() falls back to asking peek() at
    // intervals. A session leader also leads a group with its own pid, so either option lets the
    // destructor kill the whole group.
    return ChildProcess(pid, pidFd, launch.ownProcessGroup || launch.ownSession);
}

// WNOWAIT leaves an exited child in place, so its pid is not reused and reap() can still fetch the
// status. If nothing has exited, waitid also returns 0 but si_pid stays 0, which reads as running.
ChildProcess::Peek ChildProcess::peek() const {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
        return info.si_pid == m_pid ? Peek::exited : Peek::running;
    // An interrupted call counts as running so that the caller asks again; waitForExit() takes any
    // other error as the end of the wait, not as a reason to go on.
    return errno == EINTR ? Peek::running : Peek::failed;
}

// Returns true once the child has exited or can no longer be asked about, false if it still runs
// at the deadline. It does not reap, and it may return with output still in the pipe.
bool ChildProcess::waitForExit(Clock::time_point deadline, OutputPipe* output) {
    for (;;) {
        if (m_pidFd < 0 && peek() != Peek::running)
            return true;
        const auto now = Clock::now();
        // A deadline already past still gets one look at the child, so a zero wait works as a
        // plain check.
        if (now >= deadline)
            return peek() != Peek::running;
        // Rounded up, because 0.4 ms cut down to 0 would make poll return at once and the loop
        // spin until the deadline.
        auto timeout = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (m_pidFd < 0)
            timeout = std::min<std::chrono::milliseconds>(timeout, exitCheckInterval);

        std::array<pollfd, 2> fds{};
        nfds_t count = 0;
        int exitIndex = -1;
        int outputIndex = -1;
        if (m_pidFd >= 0) {
            exitIndex = static_cast<int>(count);
            fds[count++] = pollfd{m_pidFd, POLLIN, 0};
        }
        // A finished pipe is left out because its hang-up would be reported by every poll, waking
        // the loop without pause.
        if (output && !output->isFinished()) {
            outputIndex = static_cast<int>(count);
            fds[count++] = pollfd{output->readEnd(), POLLIN, 0};
        }
        // With neither a pidfd nor an open pipe there is nothing to poll, so the loop sleeps 50 ms
        // at most and asks peek() again at the top.
        if (count == 0) {
            sleepFor(timeout);
            continue;
        }
        const int ready = ::poll(fds.data(), count, static_cast<int>(timeout.count()));
        if (ready < 0) {
            // An error other than an interruption may well repeat at once, so a short sleep keeps
            // the loop from spinning.
            if (errno != EINTR)
                sleepFor(std::min<std::chrono::milliseconds>(timeout, exitCheckInterval));
            continue;
        }
        // Output is handled before the exit, so when both show up in one round the pipe is read
        // once more before returning.
        if (outputIndex >= 0 && fds[outputIndex].revents != 0) {
            if (fds[outputIndex].revents & POLLNVAL)
                output->markFinished();
            else
                output->drain(); // a hang-up drains to end of file, after which the pipe is no longer watched
        }
        if (exitIndex >= 0 && (fds[exitIndex].revents & (POLLIN | POLLHUP | POLLERR)))
            return true;
    }
}

void ChildProcess::signal(int signalNumber) const {
    // Once the child is reaped the system may give its pid to another process, so nothing is sent
    // after that.
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, signalNumber);
}

// The negative pid addresses the whole group, which exists only if the child was started with its
// own group or session. Signal the group before reap(): afterwards this does nothing, even if
// other members still run.
void ChildProcess::signalGroup(int signalNumber) const {
    if (m_pid > 0 && !m_reaped)
        ::kill(-m_pid, signalNumber);
}

// Blocks until the child exits, so it is normally called after waitForExit() returned true or
// after a kill. The value is the raw wait status, to be read with WIFEXITED and its relatives.
std::optional<int> ChildProcess::reap() {
    if (m_pid <= 0 || m_reaped)
        return std::nullopt;
    int status = 0;
    pid_t result;
    while ((result = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
    }
    m_reaped = true; // reaped now, or (ECHILD) by someone else: either way there is nothing left to wait for
    if (result != m_pid)
        return std::nullopt;
    return status;
}

void ChildProcess::abandon() {
    if (m_pid <= 0 || m_reaped)
        return;
    // From here on the pid belongs to the thread, so this object must neither signal nor wait for
    // it. The thread takes a copy of the pid because it may outlive the object. Nothing is killed
    // here.
    m_reaped = true;
    std::thread([pid = m_pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// MARK: Texts

QString ChildProcesses::missingProgramText(const QString& executable) {
    return QStringLiteral("The program “%1” does not exist on this system.").arg(executable);
}

QString ChildProcesses::startErrorText(const QString& executable, const ChildProcess::StartError& failure) {
    if (failure.stage != ChildProcess::Stage::spawn)
        return QStringLiteral("The program “%1” could not be prepared.").arg(executable);
    // ENOENT can also mean a script's missing interpreter or a missing working directory, so the
    // program is called missing only if its file really is not there.
    if ((failure.error == ENOENT || failure.error == ENOTDIR) && !QFileInfo::exists(executable))
        return missingProgramText(executable);
    return QStringLiteral("The program “%1” could not be started: %2.").arg(executable, errorText(failure.error));
}

QString ChildProcesses::errorText(int error) {
    char buffer[256];
    // The GNU strerror_r may return a string of its own and leave the buffer untouched, so the
    // returned pointer is the one to use.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

QString ChildProcesses::decodedTrimmed(const QByteArray& bytes) {
    // Each ill-formed sequence (its longest valid start, or one stray byte) becomes one replacement character, as
    // the Unicode standard recommends; Qt's decoder would give one per byte, so a character cut by the output cap
    // would end in two or three. A leading byte-order mark is the child's own output and stays.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    QString text;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes (four bytes
    // give two units, a stray byte one).
    text.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            text.append(QChar(lead));
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must fall in (no overlongs, no surrogates,
        // nothing above U+10FFFF).
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // Keeps the payload bits of the lead byte. For "€" (E2 82 AC) the length is 3 and the mask
        // 0x0F, leaving 0x2; the next two bytes add six bits each, giving 0x82 and then 0x20AC.
        char32_t scalar = lead & (0xFF >> (length + 1));
        qsizetype next = i + 1;
        // A byte that cannot start a sequence, such as a stray 0x80 or 0xFF, has length 0 and
        // becomes one replacement character by itself.
        bool complete = length > 0;
        for (int k = 1; complete && k < length; ++k) {
            const unsigned char minimum = k == 1 ? low : 0x80;
            const unsigned char maximum = k == 1 ? high : 0xBF;
            if (next < size && data[next] >= minimum && data[next] <= maximum)
                scalar = scalar << 6 | (data[next++] & 0x3F);
            else
                complete = false; // the byte that broke the sequence starts the next one
        }
        if (complete)
            text.append(QString::fromUcs4(&scalar, 1));
        else
            text.append(QChar::ReplacementCharacter);
        // Continues at the first byte that was not accepted: E2 82 41 gives one replacement
        // character and then "A". Since next is at least i + 1, the loop moves forward on any
        // input.
        i = next;
    }
    return Text::trimmed(text);
}
