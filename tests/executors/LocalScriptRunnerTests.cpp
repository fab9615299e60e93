/*
 * Runs real shell scripts through LocalScriptRunner and compares the output text and failure
 * reason that come back. The first tests block in execute, mostly through runShell; later ones
 * drive the tasks of run and shortcutNames to their end with runTask. Where a script leaves a
 * trace, such as a marker file or the pid of a background process, a ScriptFolder holds it, so a
 * test can check what happened outside the returned Result. Timing tests bound the elapsed time
 * from above and, where a wait is required, from below too.
 */
#include "Executors/LocalScriptRunner.hpp"

#include "support/RunTask.hpp"
#include "support/SavedEnvironment.hpp"
#include "support/ScriptFolder.hpp"

#include "VarnelCore/LocalAction.hpp"
#include "VarnelCore/Mappings.hpp"

#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

using namespace std::chrono_literals;
using LocalScriptRunner::Result;

namespace {

// A terminate grace short enough that a stubborn script still ends well inside the one second of
// slack the timing tests allow after a limit.
constexpr LocalScriptRunner::Limits quick{.terminateGrace = 50ms};

const QString timedOut = QStringLiteral("Script execution timed out.");
const QString cancelled = QStringLiteral("Cancelled.");
// Follows the kept text on a line of its own and does not count against the cap: a full output is
// 8,192 characters of text and then this.
const QString marker = QStringLiteral("\n[Output truncated]");

// The script travels as one argument after -c, so its quotes reach the shell untouched. The
// default flag is a fresh one that nothing in a test holds, so such a run ends by itself or by its
// timeout.
Result runShell(const QByteArray& script, std::chrono::milliseconds timeout = 5s,
                const LocalScriptRunner::CancellationFlag& flag = {}) {
    return LocalScriptRunner::execute("/bin/sh", {"-c", QString::fromUtf8(script)}, timeout, flag, quick);
}

// Counts processor time of the calling thread alone. Sleeping or blocking adds next to nothing, so
// a difference across runShell shows how busily that thread waited.
std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// One row of the table below. The name also becomes part of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct Ending {
    const char* name;
    QByteArray script;
    Result result;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Ending. Failures then show the case name instead of a dump of the fields.
void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class LocalScriptEnding : public ::testing::TestWithParam<Ending> {};

// Approval is the last step. A test that still has to change a field passes false and calls
// approve itself once the action is finished.
LocalAction shellAction(const QString& source, bool approve = true) {
    LocalAction action;
    action.setName(QStringLiteral("Test script"));
    action.setAddress(QStringLiteral("/test/script"));
    action.setLanguage(LocalAction::Language::shell);
    action.setSource(source);
    if (approve)
        action.approve();
    return action;
}

} // namespace

// Compares the whole Result, so a case without a failure also proves that none was reported.
TEST_P(LocalScriptEnding, CollectsOutputAndTheReason) {
    EXPECT_EQ(runShell(GetParam().script), GetParam().result);
}

// The octal escapes are decoded by the script's printf. \342\202 begins a three-byte sequence that
// b interrupts: one replacement. \355 may not be followed by \240, so those three bytes are
// replaced one by one. At 8,192 bytes nothing is marked; at 8,193 the last byte goes and the
// marker comes. For "kept", 8 bytes and 8,184 blanks fill the cap, and trimming happens before the
// marker is added. A signal's number is reported like a status, 9 for KILL, and cat returns at
// once because the input is empty.
INSTANTIATE_TEST_SUITE_P(
    Endings, LocalScriptEnding,
    ::testing::Values(
        Ending{"success", "echo hello", {"hello", std::nullopt}},
        Ending{"outputAndErrorsShareOnePipe", "echo out; echo err >&2; echo more", {"out\nerr\nmore", std::nullopt}},
        Ending{"exitCode", "echo partial; exit 3", {"partial", QStringLiteral("Script exited with status 3.")}},
        Ending{"killedFromElsewhere",
               "echo before; kill -KILL $$",
               {"before", QStringLiteral("Script exited with status 9.")}},
        Ending{"onlyWhiteSpace", "printf '  \\n\\t \\n'", {"", std::nullopt}},
        Ending{"invalidUtf8", "printf 'a\\377b'", {QStringLiteral("a\uFFFDb"), std::nullopt}},
        Ending{"cutSequenceIsOneReplacement", "printf 'a\\342\\202b'", {QStringLiteral("a\uFFFDb"), std::nullopt}},
        Ending{"sequenceCutAtTheEnd", "printf 'a\\360\\237\\230'", {QStringLiteral("a\uFFFD"), std::nullopt}},
        Ending{"surrogateIsThreeReplacements",
               "printf 'a\\355\\240\\200b'",
               {QStringLiteral("a\uFFFD\uFFFD\uFFFDb"), std::nullopt}},
        Ending{"exactlyTheCap", "head -c 8192 /dev/zero | tr '\\0' x", {QString(8192, u'x'), std::nullopt}},
        Ending{
            "oneByteOverTheCap", "head -c 8193 /dev/zero | tr '\\0' x", {QString(8192, u'x') + marker, std::nullopt}},
        Ending{"trimmedBeforeTheMarker",
               "printf 'kept  \\n\\n'; head -c 9000 /dev/zero | tr '\\0' ' '",
               {QStringLiteral("kept") + marker, std::nullopt}},
        Ending{"noInput", "cat; echo read-nothing", {"read-nothing", std::nullopt}}),
    [](const auto& info) { return std::string(info.param.name); });

// The pipe has to be drained after the cap is reached. If reading stopped there, tr would block on
// a full pipe, the file would never be written and the run would end as a timeout instead of
// status 2.
TEST(LocalScriptRunner, AScriptThatPrintsTooMuchStillRunsToItsEnd) {
    ScriptFolder folder;
    const QByteArray done = folder.path("done").toUtf8();
    const auto result = runShell("head -c 4000000 /dev/zero | tr '\\0' y; echo finished > '" + done + "'; exit 2");
    EXPECT_EQ(result.output, QString(8192, u'y') + marker);
    EXPECT_EQ(result.failure, QStringLiteral("Script exited with status 2."));
    EXPECT_EQ(folder.read("done"), "finished\n");
}

// Runs env directly, since a shell may add variables of its own. The comparison is exact, so it
// fixes the order too: variables that are unset here are left out rather than passed empty, and
// PATH is a constant list whatever the tests run with.
TEST(LocalScriptRunner, SeesOnlyTheFixedEnvironment) {
    SavedEnvironment saved{"HOME", "USER", "LOGNAME", "TMPDIR", "LANG", "LC_ALL", "QUORVEL_SECRET"};
    qputenv("HOME", "/home/someone");
    qputenv("USER", "someone");
    qunsetenv("LOGNAME");
    qputenv("TMPDIR", "/tmp/someone");
    qputenv("LANG", "C.UTF-8");
    qunsetenv("LC_ALL");
    qputenv("QUORVEL_SECRET", "must-not-leak");
    const auto result = LocalScriptRunner::execute("/usr/bin/env", {}, 5s, {}, quick);
    EXPECT_EQ(result, (Result{"HOME=/home/someone\nUSER=someone\nTMPDIR=/tmp/someone\nLANG=C.UTF-8\n"
                              "PATH=/usr/bin:/bin:/usr/sbin:/sbin:/opt/homebrew/bin:/usr/local/bin",
                              std::nullopt}));
}

TEST(LocalScriptRunner, LeadsItsOwnGroupWithOnlyTheStandardDescriptors) {
    const int leaky = ::open("/dev/null", O_RDONLY); // no close-on-exec: only the spawn can keep it out
    // A lower number would be one of the three the child is meant to have, and the loop could no
    // longer tell a leak from a standard descriptor.
    ASSERT_GE(leaky, 3);
    // Here $$ is the shell's own pid. The loop prints each listed descriptor that is open in it,
    // so a leaked one would show after "0 1 2 ". Field 5 of /proc/PID/stat is the process group,
    // which equals the pid only in a group leader.
    const auto result = runShell("for fd in 0 1 2 " + QByteArray::number(leaky) +
                                 "; do [ -e /proc/$$/fd/$fd ] && printf '%s ' $fd; done; echo; readlink /proc/$$/fd/0;"
                                 "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = $$ ] && echo leader");
    EXPECT_EQ(result, (Result{"0 1 2 \n/dev/null\nleader", std::nullopt}));
    ::close(leaky);
}

// The background sleep inherits the output pipe and would hold it open for 30 seconds. The run
// must therefore finish when the shell exits, not at the end of the output, or it would hit the 5
// second timeout.
TEST(LocalScriptRunner, ABackgroundProcessEndsWithItsScript) {
    ScriptFolder folder;
    const QByteArray pidFile = folder.path("background").toUtf8();
    const auto result = runShell("sleep 30 & echo $! > '" + pidFile + "'; echo started");
    EXPECT_EQ(result, (Result{"started", std::nullopt}));
    // Stops the test when no pid was recorded, because the next line dereferences the optional.
    ASSERT_TRUE(folder.pidIn("background"));
    EXPECT_TRUE(processEnds(*folder.pidIn("background")));
}

// A limit the shell always outlives its first lines in, on a loaded machine too: with 100 ms a slow start was
// ended before its trap or echo ran.
constexpr auto firstLinesLimit = 1s;

// Both the foreground and the background sleep have to go. The text printed before the limit is
// kept next to the timeout reason.
TEST(LocalScriptRunner, TimesOutWithWhatWasCollectedAndEndsTheGroup) {
    ScriptFolder folder;
    const QByteArray pidFile = folder.path("background").toUtf8();
    const auto start = std::chrono::steady_clock::now();
    const auto result = runShell("sleep 30 & echo $! > '" + pidFile + "'; echo before; sleep 30", firstLinesLimit);
    EXPECT_EQ(result, (Result{"before", timedOut}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, firstLinesLimit + 1s);
    ASSERT_TRUE(folder.pidIn("background"));
    EXPECT_TRUE(processEnds(*folder.pidIn("background")));
}

// An ignored signal stays ignored across exec, so the sleep resists TERM as the shell does and
// only KILL ends them. The lower bound, 1 s plus 50 ms, shows that the grace was really granted.
TEST(LocalScriptRunner, AGroupThatIgnoresTerminateIsKilledAfterTheGrace) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = runShell("trap '' TERM; echo stubborn; sleep 30", firstLinesLimit);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result, (Result{"stubborn", timedOut}));
    EXPECT_GE(elapsed, firstLinesLimit + quick.terminateGrace);
    EXPECT_LT(elapsed, firstLinesLimit + 1s);
}

// The reason alone could also come from a script that was started and then stopped; the absent
// file shows that it never began.
TEST(LocalScriptRunner, CancelledBeforeTheStartRunsNothing) {
    ScriptFolder folder;
    LocalScriptRunner::CancellationFlag flag;
    flag.set();
    EXPECT_EQ(runShell("touch '" + folder.path("ran").toUtf8() + "'", 5s, flag), (Result{"", cancelled}));
    EXPECT_FALSE(QFileInfo::exists(folder.path("ran")));
}

// execute blocks this thread, so the flag has to be set from another one. Without cancellation the
// script would run into the 10 second timeout.
TEST(LocalScriptRunner, CancelledWhileRunningStopsTheChildSoon) {
    LocalScriptRunner::CancellationFlag flag;
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        flag.set();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto result = runShell("echo started; sleep 30", 10s, flag);
    // The thread uses flag by reference and must be finished before flag goes away; destroying a
    // thread that is still joinable would also terminate the program.
    canceller.join();
    EXPECT_EQ(result, (Result{"started", cancelled}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// Once the shell closes both outputs, the pipe reports its end at every poll. A loop that kept
// watching it would burn the 0.3 seconds of sleep as processor time, against the 30 ms allowed
// here.
TEST(LocalScriptRunner, AClosedOutputIsWatchedWithoutSpinning) {
    const auto cpuBefore = threadCpuTime();
    const auto result = runShell("exec >&- 2>&-; sleep 0.3; exit 4");
    EXPECT_LT(threadCpuTime() - cpuBefore, 30ms);
    EXPECT_EQ(result, (Result{"", QStringLiteral("Script exited with status 4.")}));
}

// No output is expected, so a slow shell start cannot change the result and 100 ms is enough.
TEST(LocalScriptRunner, AClosedOutputStillTimesOut) {
    EXPECT_EQ(runShell("exec >&- 2>&-; sleep 30", 100ms), (Result{"", timedOut}));
}

TEST(LocalScriptRunner, WithoutAnExitStatusTheGroupIsEndedAnyway) {
    // With SIGCHLD ignored the system reaps children itself, so the exit check fails once the script ends.
    ScriptFolder folder;
    const QByteArray pidFile = folder.path("background").toUtf8();
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &previous);
    const auto result = runShell("sleep 30 & echo $! > '" + pidFile + "'; echo started");
    // The disposition belongs to the whole process, so it is put back before the first check,
    // which could otherwise leave later tests without exit statuses.
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(result, (Result{"started", QStringLiteral("Could not read script exit status.")}));
    ASSERT_TRUE(folder.pidIn("background"));
    EXPECT_TRUE(processEnds(*folder.pidIn("background")));
}

TEST(LocalScriptRunner, AMissingInterpreterSaysSo) {
    ASSERT_FALSE(QFileInfo::exists("/usr/bin/osascript")) << "this test expects a system without osascript";
    EXPECT_EQ(LocalScriptRunner::execute("/usr/bin/osascript", {"-e", "beep"}, 5s, {}, quick),
              (Result{"", QStringLiteral("The program “/usr/bin/osascript” does not exist on this system.")}));
}

// The content would run under sh, so only the missing permission to execute stands in the way. The
// expected text is the system's own wording for that error.
TEST(LocalScriptRunner, AFileThatCannotBeRunGivesTheSystemsReason) {
    ScriptFolder folder;
    const auto path = folder.file("plain", "#!/bin/sh\necho never\n");
    EXPECT_EQ(LocalScriptRunner::execute(path, {}, 5s, {}, quick), (Result{"", QStringLiteral("Permission denied")}));
}

// MARK: The asynchronous operations

TEST(LocalScriptRunnerRun, AnUnapprovedActionIsRefusedBeforeValidation) {
    auto action = shellAction(QString(), false); // an empty script would also fail validation
    EXPECT_EQ(runTask(LocalScriptRunner::run(action, 5s)), (Result{"", QStringLiteral("Local approval required.")}));
}

// With sh -c and no further arguments, $0 is the name the shell was called by, so the output shows
// which interpreter was chosen and that nothing was passed after the script.
TEST(LocalScriptRunnerRun, AnApprovedShellScriptRuns) {
    EXPECT_EQ(runTask(LocalScriptRunner::run(shellAction("printf '%s' \"$0\"; echo ' ok'"), 5s)),
              (Result{"/bin/sh ok", std::nullopt}));
}

// The language selects the interpreter: the failure names osascript, where the shell would have
// reported a status. It is set before approve.
TEST(LocalScriptRunnerRun, AnAppleScriptWithoutOsascriptSaysSo) {
    auto action = shellAction("beep", false);
    action.setLanguage(LocalAction::Language::appleScript);
    action.approve();
    EXPECT_EQ(runTask(LocalScriptRunner::run(action, 5s)),
              (Result{"", QStringLiteral("The program “/usr/bin/osascript” does not exist on this system.")}));
}

TEST(LocalScriptRunnerRun, CancellingTheTokenStopsTheScript) {
    CancellationToken token;
    auto task = LocalScriptRunner::run(shellAction("echo started; sleep 30"), 10s, token, quick);
    // The timer needs an event loop, which turns while runTask waits, so it is armed first. The
    // lambda holds a copy of the token, and cancelling the copy must reach the running task.
    QTimer::singleShot(100, [token] { token.cancel(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runTask(std::move(task)), (Result{"started", cancelled}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(LocalScriptRunnerRun, AnAlreadyCancelledTokenStartsNothing) {
    CancellationToken token;
    token.cancel();
    EXPECT_EQ(runTask(LocalScriptRunner::run(shellAction("echo ran"), 5s, token)), (Result{"", cancelled}));
}

// Both tasks exist before either is awaited. If they overlapped, the later script would find the
// lock within the 0.1 seconds it is held and end with "overlap" and status 1.
TEST(LocalScriptRunnerRun, TwoScriptsNeverRunAtTheSameTime) {
    ScriptFolder folder;
    const QByteArray lock = folder.path("lock").toUtf8();
    // Each script fails if it finds the other one's lock file.
    const QByteArray body =
        "[ -e '" + lock + "' ] && { echo overlap; exit 1; }; touch '" + lock + "'; sleep 0.1; rm '" + lock + "'";
    auto first = LocalScriptRunner::run(shellAction(QString::fromUtf8(body)), 5s);
    auto second = LocalScriptRunner::run(shellAction(QString::fromUtf8(body)), 5s);
    EXPECT_EQ(runTask(std::move(first)), (Result{"", std::nullopt}));
    EXPECT_EQ(runTask(std::move(second)), (Result{"", std::nullopt}));
}

// MARK: Shortcuts listing

struct Listing {
    const char* name;
    QByteArray script;
    QStringList names;
};

void PrintTo(const Listing& listing, std::ostream* out) {
    *out << listing.name;
}

class ShortcutListing : public ::testing::TestWithParam<Listing> {
protected:
    // A member, so the tool written here is still there while the task runs it.
    ScriptFolder folder;
};

// The tool exits with 64 unless its first argument is list, so a wrong command line turns into an
// exception instead of a list of names.
TEST_P(ShortcutListing, GivesTheNamesInTheToolsOrder) {
    const auto tool = folder.script("shortcuts", "[ \"$1\" = list ] || exit 64\n" + GetParam().script);
    EXPECT_EQ(runTask(LocalScriptRunner::shortcutNames(tool)), GetParam().names);
}

namespace {
// 8,180 bytes of names ("name-0001" to "name-0818", ten bytes a line), then one that the cap cuts.
QByteArray manyNames() {
    return "for i in $(seq 1 818); do printf 'name-%04d\\n' $i; done; ";
}
// Pads to four digits as the script's %04d does, so 7 gives name-0007 in both.
QStringList namesUpTo(int last) {
    QStringList names;
    for (int i = 1; i <= last; ++i)
        names.append(QStringLiteral("name-%1").arg(i, 4, 10, QChar(u'0')));
    return names;
}
} // namespace

// The 818 names leave 12 bytes below the cap of 8,192. The 19 letters of a-long-partial-name do
// not fit, so the fragment is dropped rather than offered as a name. abcdefghijk and its line end
// take exactly 12, so it is whole and stays, while "more" is lost. In the last case blanks use up
// the room and no name remains. Empty lines and carriage returns are removed as well.
INSTANTIATE_TEST_SUITE_P(
    Listings, ShortcutListing,
    ::testing::Values(Listing{"emptyLibrary", "exit 0", {}},
                      Listing{"keepsOrderAndDuplicates",
                              "printf 'Morning\\n\\nEvening\\r\\nMorning\\n'",
                              {"Morning", "Evening", "Morning"}},
                      Listing{"cutInsideAName", manyNames() + "echo 'a-long-partial-name'", namesUpTo(818)},
                      Listing{"cutAtALineEnd", manyNames() + "echo 'abcdefghijk'; echo more",
                              namesUpTo(818) + QStringList{"abcdefghijk"}},
                      Listing{"cutInLeadingBlanks", manyNames() + "echo '            spaced'", namesUpTo(818)}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses the default tool path, so it can only pass where that tool is absent, which the first line
// makes sure of.
TEST(ShortcutListingFailure, AMissingToolIsAnError) {
    ASSERT_FALSE(QFileInfo::exists(LocalScriptRunner::shortcutsTool));
    try {
        runTask(LocalScriptRunner::shortcutNames());
        FAIL() << "expected InvalidSettings";
    } catch (const InvalidSettings& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The program “/usr/bin/shortcuts” does not exist on this system."));
    }
}

// The message carries the exit status; what the tool printed does not appear in it.
TEST(ShortcutListingFailure, AFailingToolGivesItsReason) {
    ScriptFolder folder;
    const auto tool = folder.script("shortcuts", "echo 'Couldn’t list shortcuts'; exit 1");
    try {
        runTask(LocalScriptRunner::shortcutNames(tool));
        FAIL() << "expected InvalidSettings";
    } catch (const InvalidSettings& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Script exited with status 1."));
    }
}

TEST(ShortcutListingFailure, AHungToolTimesOut) {
    ScriptFolder folder;
    const auto tool = folder.script("shortcuts", "sleep 30");
    EXPECT_THROW(runTask(LocalScriptRunner::shortcutNames(tool, 100ms)), InvalidSettings);
}
