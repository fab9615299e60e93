/*
 * Starts real programs such as sh, env, head and sleep through ChildProcess and checks how they
 * are launched, waited for, signalled and reaped, and how much of their output OutputPipe keeps. A
 * typical test opens a pipe, starts a shell on its write end, waits with a deadline while the wait
 * drains the pipe, and then reaps the child for its status. The parent has to close its write end
 * after the start, because a pipe ends only when its last writer is gone. Waiting and peeking
 * leave the exit status in place for the reap that follows.
 */
#include "Platform/Linux/ChildProcess.hpp"

#include "support/ScriptFolder.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Counts the processor time of this thread alone, so time spent asleep in a wait adds nothing.
std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Starts `/bin/sh -c body` with both output streams in `pipe`.
ChildProcess startShell(const QByteArray& body, OutputPipe& pipe, bool ownGroup = true,
                        std::optional<QList<QByteArray>> environment = QList<QByteArray>{"PATH=/usr/bin:/bin"}) {
    auto started = ChildProcess::start({.executable = "/bin/sh",
                                        .arguments = {"-c", QString::fromUtf8(body)},
                                        .environment = std::move(environment),
                                        .outputFd = pipe.writeEnd(),
                                        .errorFd = pipe.writeEnd(),
                                        .ownProcessGroup = ownGroup});
    // The child holds its own copies by now. With the parent's write end still open the output
    // would never end, and the drain loop in runToEnd would not stop.
    pipe.closeWriteEnd();
    // ASSERT macros return void and cannot be used in a function that returns a value, so a failed
    // start throws, which gtest reports as a failure of the running test.
    if (!std::holds_alternative<ChildProcess>(started))
        throw std::runtime_error("could not start /bin/sh");
    return std::move(std::get<ChildProcess>(started));
}

// If open gives anything but a pipe, std::get throws and the test stops there. `cap` limits the
// bytes that are kept, not the size of the kernel's pipe.
OutputPipe openPipe(qsizetype cap = 8192) {
    return std::move(std::get<OutputPipe>(OutputPipe::open(cap)));
}

// Drains until the child exits and its output ends, then reaps it.
QByteArray runToEnd(ChildProcess& child, OutputPipe& pipe) {
    EXPECT_TRUE(child.waitForExit(ChildProcess::Clock::now() + 5s, &pipe));
    // The child may be gone while its last bytes are still in the pipe, so reading goes on until
    // the end of the output is seen.
    while (!pipe.isFinished())
        pipe.drain();
    child.reap();
    return pipe.kept();
}

} // namespace

TEST(ChildProcess, SeesExactlyTheGivenEnvironment) {
    auto pipe = openPipe();
    // env runs directly, since a shell in between could add variables of its own, such as PWD. The
    // whole output is compared, so one inherited variable would fail the test.
    auto started = ChildProcess::start({.executable = "/usr/bin/env",
                                        .arguments = {},
                                        .environment = QList<QByteArray>{"A=1", "B=two words", "PATH=/bin"},
                                        .outputFd = pipe.writeEnd(),
                                        .errorFd = pipe.writeEnd(),
                                        .ownProcessGroup = false});
    pipe.closeWriteEnd();
    auto& child = std::get<ChildProcess>(started);
    EXPECT_EQ(runToEnd(child, pipe), "A=1\nB=two words\nPATH=/bin\n");
}

TEST(ChildProcess, InheritsThisProgramsEnvironmentWhenNoneIsGiven) {
    qputenv("QUORVEL_CHILD_MARK", "inherited");
    auto pipe = openPipe();
    // std::nullopt means inherit, while a list, even a short one, replaces the environment
    // entirely.
    auto child = startShell("printf %s \"$QUORVEL_CHILD_MARK\"", pipe, false, std::nullopt);
    EXPECT_EQ(runToEnd(child, pipe), "inherited");
    qunsetenv("QUORVEL_CHILD_MARK");
}

TEST(ChildProcess, HasOnlyTheStandardDescriptorsWithNullInput) {
    // A descriptor opened without close-on-exec would leak into every child unless the spawn closes it.
    const int leaky = ::open("/dev/null", O_RDONLY);
    // If 0, 1 or 2 were free, the leaky descriptor would take a number the child is meant to have,
    // and the check below would prove nothing.
    ASSERT_GE(leaky, 3);
    auto pipe = openPipe();
    // The shell prints each listed number that exists in its own /proc folder. The leaky
    // descriptor and the pipe's read end are asked for too and must be absent, which leaves "0 1 2
    // ". The two readlink calls then show that input is /dev/null and that output and errors go to
    // the same pipe.
    const QByteArray body = "for fd in 0 1 2 " + QByteArray::number(leaky) + " " + QByteArray::number(pipe.readEnd()) +
                            "; do [ -e /proc/$$/fd/$fd ] && printf '%s ' $fd; done;"
                            "readlink /proc/$$/fd/0;"
                            "[ \"$(readlink /proc/$$/fd/1)\" = \"$(readlink /proc/$$/fd/2)\" ] && echo shared";
    auto child = startShell(body, pipe);
    EXPECT_EQ(runToEnd(child, pipe), "0 1 2 /dev/null\nshared\n");
    ::close(leaky);
}

TEST(ChildProcess, LeadsItsOwnProcessGroupOnlyWhenAsked) {
    for (const bool ownGroup : {true, false}) {
        auto pipe = openPipe();
        // Field 5 of the stat line is the process group. A group leader's group equals its own
        // pid; a child without a group of its own stays in the group of this program.
        auto child = startShell("cut -d' ' -f5 /proc/$$/stat", pipe, ownGroup);
        const auto expected = ownGroup ? child.pid() : ::getpgrp();
        EXPECT_EQ(runToEnd(child, pipe).trimmed().toInt(), expected) << "own group: " << ownGroup;
    }
}

TEST(ChildProcess, StartsWithDefaultSignalsEvenWhenThisProgramIgnoresThem) {
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    // An ignored signal stays ignored across exec. Unless the start resets it, the sleep would
    // survive the SIGTERM and the 2 s wait would run out.
    sigaction(SIGTERM, &ignore, &previous);
    auto pipe = openPipe();
    // With exec the sleep takes over the shell's pid, so the signal and the status both belong to
    // it.
    auto child = startShell("exec sleep 5", pipe);
    // Put back before the first assertion, which could leave the test early and let the ignored
    // signal carry over into later tests.
    sigaction(SIGTERM, &previous, nullptr);
    child.signal(SIGTERM);
    ASSERT_TRUE(child.waitForExit(ChildProcess::Clock::now() + 2s));
    const auto status = child.reap();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
}

TEST(ChildProcess, ReportsMissingProgramsAsSpawnErrors) {
    auto started = ChildProcess::start({.executable = "/nonexistent/tool",
                                        .arguments = {},
                                        .environment = std::nullopt,
                                        .outputFd = -1,
                                        .errorFd = -1,
                                        .ownProcessGroup = false});
    // The missing file is reported by start itself, with the errno value, so there is no child to
    // wait for or reap.
    ASSERT_TRUE(std::holds_alternative<ChildProcess::StartError>(started));
    EXPECT_EQ(std::get<ChildProcess::StartError>(started).stage, ChildProcess::Stage::spawn);
    EXPECT_EQ(std::get<ChildProcess::StartError>(started).error, ENOENT);
    EXPECT_EQ(ChildProcesses::missingProgramText("/usr/bin/osascript"),
              "The program “/usr/bin/osascript” does not exist on this system.");
}

TEST(ChildProcess, WaitEndsAtTheDeadlineWhileTheChildRuns) {
    auto pipe = openPipe();
    auto child = startShell("sleep 5", pipe);
    const auto start = ChildProcess::Clock::now();
    EXPECT_FALSE(child.waitForExit(start + 60ms, &pipe));
    EXPECT_LT(ChildProcess::Clock::now() - start, 1s);
    EXPECT_EQ(child.peek(), ChildProcess::Peek::running);
    // The shell may have forked the sleep, and killing the shell alone could leave that running.
    child.signalGroup(SIGKILL);
    EXPECT_TRUE(child.waitForExit(ChildProcess::Clock::now() + 2s));
    EXPECT_TRUE(child.reap());
}

TEST(ChildProcess, PeekNeverReaps) {
    auto pipe = openPipe();
    auto child = startShell("exit 7", pipe);
    ASSERT_TRUE(child.waitForExit(ChildProcess::Clock::now() + 2s));
    EXPECT_EQ(child.peek(), ChildProcess::Peek::exited);
    // A peek that reaped would use up the status; asking twice and then reaping shows that the 7
    // is still there.
    EXPECT_EQ(child.peek(), ChildProcess::Peek::exited);
    const auto status = child.reap();
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 7);
}

TEST(ChildProcess, ReleasingAnUnreapedChildEndsItsWholeGroup) {
    ScriptFolder folder;
    const QByteArray pidFile = folder.path("background").toUtf8();
    pid_t leader = 0;
    {
        auto pipe = openPipe();
        // $! is the pid of the background sleep. The second sleep keeps the shell alive, so the
        // child is still running when it goes out of scope.
        auto child = startShell("sleep 5 & echo $! > '" + pidFile + "'; sleep 5", pipe);
        leader = child.pid();
        // Waits up to 200 times 5 ms, about 1 s, for the pid file. If the block ended earlier, the
        // background process might not exist yet.
        for (int i = 0; i < 200 && !folder.pidIn("background"); ++i)
            std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(folder.pidIn("background"));
    EXPECT_TRUE(processEnds(*folder.pidIn("background")));
    EXPECT_TRUE(processEnds(leader));
}

TEST(OutputPipe, KeepsTheCapAndMarksOnlyWhatWasDropped) {
    struct Case {
        int written;
        int kept;
        bool truncated;
    };
    // The edge lies at the cap: 1024 bytes fit whole and leave the mark off, while byte 1025 is
    // dropped and sets it.
    for (const auto& [written, kept, truncated] : {Case{0, 0, false}, Case{100, 100, false}, Case{1024, 1024, false},
                                                   Case{1025, 1024, true}, Case{100000, 1024, true}}) {
        auto pipe = openPipe(1024);
        auto child = startShell("head -c " + QByteArray::number(written) + " /dev/zero", pipe);
        EXPECT_EQ(runToEnd(child, pipe).size(), kept) << written;
        EXPECT_EQ(pipe.isTruncated(), truncated) << written;
    }
}

TEST(OutputPipe, AFloodNeverBlocksTheWriter) {
    // 16 MB through a 64 KB pipe: the writer finishes only if every byte beyond the cap is read and dropped.
    auto pipe = openPipe(8192);
    auto child = startShell("head -c 16777216 /dev/zero; echo finished > /dev/null", pipe);
    EXPECT_TRUE(child.waitForExit(ChildProcess::Clock::now() + 20s, &pipe));
    EXPECT_EQ(pipe.kept().size(), 8192);
    // The buffer may grow somewhat beyond the 8192 bytes kept, but not with the 16 MB written.
    EXPECT_LE(pipe.kept().capacity(), 64 * 1024);
    EXPECT_TRUE(pipe.isTruncated());
    const auto status = child.reap();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
}

TEST(OutputPipe, AClosedOutputDoesNotMakeTheWaitSpin) {
    auto pipe = openPipe();
    // The shell closes both streams and lives on for 0.3 s. Polling a pipe without writers returns
    // at once, so a wait that kept polling it would burn close to 300 ms of processor time,
    // against the 30 ms allowed below.
    auto child = startShell("exec >&- 2>&-; sleep 0.3", pipe);
    const auto cpuBefore = threadCpuTime();
    EXPECT_TRUE(child.waitForExit(ChildProcess::Clock::now() + 5s, &pipe));
    EXPECT_LT(threadCpuTime() - cpuBefore, 30ms);
    EXPECT_TRUE(pipe.isFinished());
    child.reap();
}
