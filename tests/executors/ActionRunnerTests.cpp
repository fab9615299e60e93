#include "Executors/ActionRunner.hpp"

#include "support/RunTask.hpp"
#include "support/ScriptFolder.hpp"

#include "Runtime/SerialQueue.hpp"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>

#include <signal.h>

using namespace std::chrono_literals;

namespace {

// Short limits keep every test in milliseconds; the texts are those of the 30-second product limit. The wait after
// SIGKILL ends as soon as the child exits, so it is long enough for a busy machine to get round to it.
constexpr ActionRunner::Limits quick{.timeout = 150ms, .terminateGrace = 100ms, .killWait = 5s};

const QString timedOut = QStringLiteral("Action timed out after 30 seconds.");

struct Outcome {
    const char* name;
    QByteArray script;
    std::optional<QString> result;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.name;
}

class ActionRunnerOutcome : public ::testing::TestWithParam<Outcome> {
protected:
    ScriptFolder folder;
};

} // namespace

TEST_P(ActionRunnerOutcome, GivesTheTextOfHowTheCommandEnded) {
    const auto& outcome = GetParam();
    EXPECT_EQ(ActionRunner::execute(folder.script("command", outcome.script), {}, quick), outcome.result);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ActionRunnerOutcome,
    ::testing::Values(
        Outcome{"success", "exit 0", std::nullopt},
        Outcome{"successDiscardsOutputAndErrors", "echo out; echo noise >&2; exit 0", std::nullopt},
        Outcome{"silentFailure", "exit 1", QStringLiteral("Command exited with status 1.")},
        Outcome{"blankErrorOutput", "printf ' \\n\\t \\n' >&2; exit 4",
                QStringLiteral("Command exited with status 4.")},
        Outcome{"errorWordTrimmed", "echo ' word ' >&2; exit 2", QStringLiteral("word")},
        Outcome{"stdoutIsNotTheError", "echo on-stdout; exit 3", QStringLiteral("Command exited with status 3.")},
        // A number that means refused consent elsewhere is only part of the child's words here.
        Outcome{"consentErrorNumberIsTheChildsOwnText",
                "echo 'execution error: Not authorised to send Apple events to Keynote. (-1743)' >&2; exit 1",
                QStringLiteral("execution error: Not authorised to send Apple events to Keynote. (-1743)")},
        Outcome{"multiLineErrorKeptWhole", "printf 'first\\nerror -1743 here\\nlast\\n' >&2; exit 9",
                QStringLiteral("first\nerror -1743 here\nlast")},
        Outcome{"invalidUtf8IsReplaced", "printf 'bad \\377 byte' >&2; exit 1", QStringLiteral("bad \uFFFD byte")},
        Outcome{"killedBySignal", "kill -KILL $$", QStringLiteral("Command exited with status 9.")},
        Outcome{"terminatedBySignal", "kill -TERM $$", QStringLiteral("Command exited with status 15.")},
        Outcome{"timedOut", "sleep 5", timedOut},
        // Ignored signals survive exec, so this child shrugs off SIGTERM and needs the SIGKILL.
        Outcome{"ignoresTerminate", "trap '' TERM; exec sleep 5", timedOut}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ActionRunner, KillsAChildThatIgnoresTerminateOnlyAfterTheGrace) {
    ScriptFolder folder;
    const QString armed = folder.path("armed");
    const auto script = folder.script("stubborn", "trap '' TERM; touch '" + armed.toUtf8() + "'; exec sleep 60");
    // The child only proves anything once it ignores the terminate request; on a busy machine it may not get that
    // far before the time limit, so the limit grows until it does.
    for (auto timeout = 150ms; timeout <= 20s; timeout *= 2) {
        QFile::remove(armed);
        // A long wait after SIGKILL: the child is gone as soon as it exits, and without the kill it would outlast it.
        const ActionRunner::Limits limits{.timeout = timeout, .terminateGrace = 100ms, .killWait = 10s};
        const auto start = std::chrono::steady_clock::now();
        const auto result = ActionRunner::execute(script, {}, limits);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result, timedOut);
        if (!QFileInfo::exists(armed))
            continue;
        EXPECT_GE(elapsed, limits.timeout + limits.terminateGrace);
        return;
    }
    FAIL() << "the child never got to ignore the terminate request";
}

TEST(ActionRunner, KeepsTheFirst1024BytesOfALongErrorOutput) {
    ScriptFolder folder;
    // Two leading blanks, then 4,998 letters: 1,024 bytes are kept and trimmed to 1,022 letters.
    const auto result = ActionRunner::execute(
        folder.script("long", "printf '  ' >&2; head -c 4998 /dev/zero | tr '\\0' a >&2; exit 1"), {}, quick);
    EXPECT_EQ(result, QString(1022, u'a'));
}

TEST(ActionRunner, AnErrorFloodNeverBlocksTheChild) {
    ScriptFolder folder;
    const auto start = std::chrono::steady_clock::now();
    const auto result = ActionRunner::execute(
        folder.script("flood", "head -c 8388608 /dev/zero | tr '\\0' e >&2; head -c 8388608 /dev/zero; exit 5"), {},
        {.timeout = 20s, .terminateGrace = 1s, .killWait = 1s});
    EXPECT_EQ(result, QString(1024, u'e'));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(ActionRunner, PassesArgumentsUnchangedAndKeepsThisProgramsEnvironment) {
    ScriptFolder folder;
    qputenv("QUORVEL_COMMAND_MARK", "kept");
    const auto script = folder.script(
        "check", "[ \"$1\" = 'two words' ] && [ \"$2\" = '$HOME;*' ] && [ \"$QUORVEL_COMMAND_MARK\" = kept ] || "
                 "{ echo \"unexpected: $1 | $2 | $QUORVEL_COMMAND_MARK\" >&2; exit 1; }");
    EXPECT_EQ(ActionRunner::execute(script, {"two words", "$HOME;*"}, quick), std::nullopt);
    qunsetenv("QUORVEL_COMMAND_MARK");
}

TEST(ActionRunner, StandardInputAndOutputAreTheNullDevice) {
    ScriptFolder folder;
    const auto script =
        folder.script("streams", "for fd in 0 1; do [ \"$(readlink /proc/$$/fd/$fd)\" = /dev/null ] || "
                                 "{ echo \"descriptor $fd is not the null device\" >&2; exit 1; }; done");
    EXPECT_EQ(ActionRunner::execute(script, {}, quick), std::nullopt);
}

TEST(ActionRunner, ABackgroundProcessHoldingErrorOutputDoesNotDelayTheResult) {
    ScriptFolder folder;
    const auto pidFile = folder.path("background").toUtf8();
    const auto start = std::chrono::steady_clock::now();
    const auto result = ActionRunner::execute(
        folder.script("background", "sleep 5 >&2 & echo $! > '" + pidFile + "'; echo gone >&2; exit 6"), {},
        {.timeout = 5s, .terminateGrace = 1s, .killWait = 1s});
    EXPECT_EQ(result, QStringLiteral("gone"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    if (const auto pid = folder.pidIn("background"))
        ::kill(*pid, SIGKILL);
}

struct Missing {
    const char* name;
    QString executable;
};

class ActionRunnerMissing : public ::testing::TestWithParam<Missing> {};

TEST_P(ActionRunnerMissing, SaysTheProgramDoesNotExist) {
    const auto& executable = GetParam().executable;
    ASSERT_FALSE(QFileInfo::exists(executable)) << "this test expects a system without " << executable.toStdString();
    EXPECT_EQ(ActionRunner::execute(executable, {"-e", "tell application \"Keynote\" to activate"}, quick),
              QStringLiteral("The program “%1” does not exist on this system.").arg(executable));
}

INSTANTIATE_TEST_SUITE_P(Tools, ActionRunnerMissing,
                         ::testing::Values(Missing{"osascript", "/usr/bin/osascript"},
                                           Missing{"shortcuts", "/usr/bin/shortcuts"},
                                           Missing{"elsewhere", "/nonexistent/folder/tool"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ActionRunner, AFileThatCannotBeRunSaysWhy) {
    ScriptFolder folder;
    const auto path = folder.file("not-executable", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(ActionRunner::execute(path, {}, quick),
              QStringLiteral("The program “%1” could not be started: Permission denied.").arg(path));
}

// The product runs every built-in command with the default limits; the real-time run below is only on request.
TEST(ActionRunner, DefaultLimitsAreThirtySecondsThenOneSecondEach) {
    const ActionRunner::Limits limits;
    EXPECT_EQ(limits.timeout, 30s);
    EXPECT_EQ(limits.terminateGrace, 1s);
    EXPECT_EQ(limits.killWait, 1s);
}

// The product limit in real time: about 31 seconds, so only on request (--gtest_also_run_disabled_tests).
TEST(ActionRunner, DISABLED_TimesOutAfterThirtySecondsInRealTime) {
    ScriptFolder folder;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ActionRunner::execute(folder.script("sleeper", "trap '' TERM; exec sleep 60"), {}), timedOut);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 31s);
    EXPECT_LT(elapsed, 33s);
}

// MARK: The two lanes

TEST(ActionRunnerRun, UsesTwoNamedQueues) {
    EXPECT_EQ(ActionRunner::queue().label(), QStringLiteral("varnel.desk.actions"));
    EXPECT_EQ(ActionRunner::spotifyQueue().label(), QStringLiteral("varnel.desk.spotify.instant"));
    EXPECT_EQ(&ActionRunner::queue(), &ActionRunner::queue());
}

TEST(ActionRunnerRun, ASpotifyCommandStartsWhileAKeynoteCommandRuns) {
    ScriptFolder folder;
    const QByteArray started = folder.path("started").toUtf8();
    const QByteArray release = folder.path("release").toUtf8();
    // The Keynote command holds its lane until the Spotify command has finished; were the Spotify command queued
    // behind it, it would never finish and runTask would fail.
    auto keynote = ActionRunner::run(folder.script("keynote", "touch '" + started + "'; until [ -e '" + release +
                                                                  "' ]; do sleep 0.02; done"),
                                     {}, false, {.timeout = 60s, .terminateGrace = 1s, .killWait = 1s});
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(started); }, 60s));
    EXPECT_EQ(runTask(ActionRunner::run(folder.script("spotify", "exit 3"), {}, true), {.timeout = 30s}),
              QStringLiteral("Command exited with status 3."));
    folder.file("release", {});
    EXPECT_EQ(runTask(std::move(keynote), {.timeout = 30s}), std::nullopt);
}

TEST(ActionRunnerRun, CommandsOfOneLaneRunOneAtATime) {
    ScriptFolder folder;
    const QByteArray lock = folder.path("lock").toUtf8();
    const auto script = folder.script("exclusive", "[ -e '" + lock + "' ] && { echo overlap >&2; exit 1; }; touch '" +
                                                       lock + "'; sleep 0.1; rm '" + lock + "'");
    auto first = ActionRunner::run(script, {}, false);
    auto second = ActionRunner::run(script, {}, false);
    EXPECT_EQ(runTask(std::move(first)), std::nullopt);
    EXPECT_EQ(runTask(std::move(second)), std::nullopt);
}
