/*
 * Runs the display handoff's coordination against scripted answers and checks what it asks for,
 * when it asks, and what it reports. Each test fills the fixture's queues, runs one coordination
 * to its end on virtual time, then reads the counters, sample times and trace labels it left
 * behind. Control passes from a first playback answer through samples without the control window
 * to a gate, which samples and asks for playback once more; after that a Stop may go out, and
 * samples with the control window decide whether recovery succeeded. Answers are consumed in
 * order, so a queue's position selects the stage it affects.
 */
#include "Handoff/DisplayHandoff.hpp"

#include "Platform/Clock.hpp"
#include "Platform/Platform.hpp"

#include "HandoffTestSupport.hpp"

#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace std::chrono_literals;
using DisplayHandoff::Playback;
using DisplayHandoff::Snapshot;

const QString description = QStringLiteral("com.soloautomation.solopro PID 42, terminated=false");
// The three flags are ZEDI in front, control window visible and exact output visible, in the order
// the trace lines print them. Before the Stop the control window is not looked for, so its false
// here is reported as "not sampled" and does not hold back the confirmation.
const Snapshot front{true, false, true};     // before the Stop: ZEDI frontmost with its output
const Snapshot complete{true, true, true};   // after the Stop
const Snapshot away{false, false, false};    // another application in front
const Snapshot noOutput{true, false, false}; // ZEDI frontmost, output not shown

// The returned sentence tells where a path ended: this one means the gate was reached but not
// ready, the next a refusal or cancellation before the gate. Tests compare whole strings, so a
// change of wording in the coordinator has to be repeated here.
const QString notConfirmed = QStringLiteral("ZEDI foreground and fullscreen output were not confirmed during "
                                            "playback. No presentation Stop was sent. Use Impress Stop "
                                            "(Compatibility) if needed.");
const QString foregroundChanged = QStringLiteral("Foreground changed or the transition was cancelled. No "
                                                 "presentation Stop was sent. Use Impress Stop (Compatibility) if "
                                                 "needed.");
const QString unverifiedStart = QStringLiteral("Presentation playback could not be verified. No presentation Stop "
                                               "was sent. Use Impress Stop (Compatibility) if needed.");
const QString unknownAtGate = QStringLiteral("Presentation playback became unknown. No presentation Stop was sent. "
                                             "Use Impress Stop (Compatibility) if needed.");
const QString exitUnverified = QStringLiteral("Presentation Stop dispatched, but playback exit could not be "
                                              "verified. Use Impress Stop (Compatibility) if needed.");
const QString notRecovered = QStringLiteral("Presentation stopped, but ZEDI was not verified on both displays. Use "
                                            "Impress Stop (Compatibility) to retry the handoff.");

// A scripted presenter and ZEDI: each queue answers in order, then repeats its fallback.
class CoordinationTest : public ::testing::Test {
protected:
    // Declared first and therefore destroyed last, so the fake desktop outlives the other members
    // of the fixture.
    FakeDesktop desktop;
    std::shared_ptr<TransitionTiming> timing = std::make_shared<TransitionTiming>();
    CancellationToken token;

    // The first answer serves the initial check, the second the gate. A Stop that returns without
    // an error counts as stopped without a third question: the success trace reports "stopped"
    // although the fallback would still say playing. After a Stop error a third answer is needed.
    std::deque<Playback> playbacks{Playback::playing, Playback::playing};
    Playback playbackFallback = Playback::playing;
    std::deque<Snapshot> before; // samples without the control window
    Snapshot beforeFallback = front;
    std::deque<Snapshot> after; // samples with the control window
    Snapshot afterFallback = complete;
    // One answer goes to each permission question, so the place of a false picks the stage it
    // refuses: first at the start, second on confirmation, third at the gate, fourth on entering
    // recovery. An empty queue permits everything.
    std::deque<bool> allowed; // mayActivate answers
    std::optional<QString> stopError;
    std::deque<QString> descriptions; // foreground descriptions, one per sample
    std::chrono::nanoseconds interval = 50ms;

    int stops = 0;
    int selections = 0;
    int raises = 0;
    std::vector<int> activationsBefore; // the sample count at each activate(false)
    int activationsAfter = 0;
    int samples = 0;
    std::vector<TransitionMaskPhase> phases;
    std::vector<std::chrono::nanoseconds> sampledAt;
    // Runs inside the snapshot, after the answer is chosen but before it is returned. A test can
    // thus cancel the token while a sample is still in progress.
    std::function<void()> afterSample;

    // Runs one whole handoff and returns its error sentence, or nothing on success. Counters and
    // queues are not reset, so a second call in the same test would add to the first one's
    // figures.
    std::optional<QString> coordinate(int settle = 0) {
        const Instant start = platform().clock().now();
        DisplayHandoff::Operations operations;
        operations.playback = [this]() -> QCoro::Task<Playback> { co_return takeFront(playbacks, playbackFallback); };
        operations.mayActivate = [this] { return takeFront(allowed, true); };
        // The sample that led to the request is already counted, so samples - 1 is its zero-based
        // index: an activation after the very first sample records 0.
        operations.activate = [this](bool afterStop) {
            if (afterStop)
                ++activationsAfter;
            else
                activationsBefore.push_back(samples - 1);
        };
        // The includeControl flag tells the two stages apart: without it the answer comes from the
        // pre-Stop queue, with it from the recovery queue. Both stages share one counter and one
        // list of times, which is why expected totals are written as sums such as 2 + 40 + 1.
        operations.snapshot = [this, start](bool includeControl) -> QCoro::Task<Snapshot> {
            ++samples;
            sampledAt.push_back(platform().clock().now() - start);
            const Snapshot sample =
                includeControl ? takeFront(after, afterFallback) : takeFront(before, beforeFallback);
            if (afterSample)
                afterSample();
            co_return sample;
        };
        operations.selectOutput = [this]() -> QCoro::Task<bool> {
            ++selections;
            co_return true;
        };
        operations.raiseControl = [this]() -> QCoro::Task<void> {
            ++raises;
            co_return;
        };
        operations.stop = [this]() -> QCoro::Task<std::optional<QString>> {
            ++stops;
            co_return stopError;
        };
        operations.foregroundDescription = [this] { return takeFront(descriptions, description); };
        auto markPhase = [this](TransitionMaskPhase phase) { phases.push_back(phase); };
        // Waits for the result before returning. The coroutine lambdas keep their captures in the
        // closures held by the local operations object, so that object has to live until the
        // coordination has finished.
        return runTask(DisplayHandoff::coordinate(operations, settle, timing, interval, markPhase, token));
    }

    QStringList labels() const { return timingLabels(*timing); }
};

TEST_F(CoordinationTest, theTypicalSuccessTraceLineByLine) {
    EXPECT_EQ(coordinate(), std::nullopt);
    EXPECT_EQ(stops, 1);
    // Two samples precede the Stop, yet there is one Foreground line for them: an unchanged state
    // is not written again. The first recovery sample gets its own line because the control window
    // is now part of the state.
    EXPECT_EQ(labels(), (QStringList{
                            "Initial playback state · playing",
                            "First confirmation of the exact captured ZEDI output",
                            "Foreground " + description +
                                " · ZEDI foreground=true · control visible=not sampled · exact output visible=true",
                            "Stop gate · Presentation playing · ready=true · output=true",
                            "Dispatching fixed Presentation Stop",
                            "Stop returned successfully",
                            "Post-Stop Presentation state · stopped",
                            "Foreground " + description +
                                " · ZEDI foreground=true · control visible=true · exact output visible=true",
                            "Final state verified · Presentation stopped · ZEDI foreground · control visible · exact "
                            "output visible",
                        }));
    // One pre-Stop sample and the gate's at once, then three recovery samples 50 ms apart.
    EXPECT_EQ(sampledAt, (std::vector<std::chrono::nanoseconds>{0ms, 0ms, 0ms, 50ms, 100ms}));
    // The activation phase is absent because the first sample already showed ZEDI in front with
    // its output, so nothing had to be requested before the Stop.
    EXPECT_EQ(phases, (std::vector{TransitionMaskPhase::stop, TransitionMaskPhase::recovery}));
}

// An unknown first answer ends the run before the desktop is looked at, so neither a sample nor a
// Stop can follow from it.
TEST_F(CoordinationTest, anInitialUnknownPlaybackTakesNoSample) {
    playbacks = {Playback::unknown};
    EXPECT_EQ(coordinate(), unverifiedStart);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(labels(), QStringList{"Initial playback state · unknown"});
}

// The gate and the Stop are skipped, but the recovery samples still run: a presentation that ended
// by itself can leave ZEDI behind other windows just the same.
TEST_F(CoordinationTest, anAlreadyStoppedPresentationRecoversWithoutAStop) {
    playbacks = {Playback::stopped};
    EXPECT_EQ(coordinate(), std::nullopt);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(labels().mid(0, 2), (QStringList{"Initial playback state · stopped",
                                               "Presentation already stopped · restoring ZEDI without sending Stop"}));
}

// Samples at 0, 50, 100 and so on up to 1950 ms make 40. Activation is requested on the first and
// then on every thirteenth after it, giving the indices 0, 13, 26 and 39.
TEST_F(CoordinationTest, zediNeverFrontmostActivatesOnItsCadenceAndSendsNothing) {
    beforeFallback = away;
    EXPECT_EQ(coordinate(), notConfirmed);
    EXPECT_EQ(stops, 0);
    // On virtual time all 40 samples fit in the 2 s window.
    EXPECT_EQ(activationsBefore, (std::vector<int>{0, 13, 26, 39}));
    EXPECT_TRUE(labels().contains("Stop gate · Presentation playing · ready=false · output=false"));
}

// ZEDI is in front here and just its output is missing, so the coordinator asks for the output
// instead of activating. Repeating that request with each of the 40 samples would show as a higher
// selection count.
TEST_F(CoordinationTest, theOutputIsSelectedOnceHoweverManySamplesFollow) {
    beforeFallback = noOutput;
    EXPECT_EQ(coordinate(), notConfirmed);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(phases, std::vector{TransitionMaskPhase::activation});
}

// The third sample lacks the control window and sets the count back to zero, so the two complete
// ones before it are lost. Three more are needed after it, which makes six recovery samples on top
// of the two taken before the Stop.
TEST_F(CoordinationTest, recoveryNeedsThreeCompleteSamplesInARow) {
    after = {complete, complete, Snapshot{true, false, true}, complete, complete};
    EXPECT_EQ(coordinate(), std::nullopt);
    EXPECT_EQ(raises, 1);
    EXPECT_EQ(samples, 2 + 6);
}

// Success is tied to the moment the count reaches three. The third sample is refused, and the
// fourth, though permitted again, comes too late to succeed with a count of four. The away sample
// resets the count, and samples six to eight complete a new run of three.
TEST_F(CoordinationTest, aCountOfThreeWhileNotAllowedNeedsAnIncompleteSampleToRestart) {
    // Allowed: pre-Stop test, confirmation, gate; recovery entry; then per pass the third complete sample is refused.
    allowed = {true, true, true, true, true, true, false};
    after = {complete, complete, complete, complete, away, complete, complete};
    EXPECT_EQ(coordinate(), std::nullopt);
    EXPECT_EQ(samples, 2 + 8);
}

TEST_F(CoordinationTest, aControlWindowThatStaysMissingEndsInTheFinalSample) {
    afterFallback = Snapshot{true, false, true};
    // Fills all 40 places of the recovery loop, so that the complete answer pushed next falls to
    // the final sample. That sample supplies the values for the last trace line, while the result
    // remains a failure.
    after.resize(40, afterFallback);
    after.push_back(complete); // the final sample never turns into a success
    EXPECT_EQ(coordinate(), notRecovered);
    EXPECT_EQ(raises, 1);
    EXPECT_EQ(labels().last(),
              "Final state incomplete · ZEDI foreground=true · control visible=true · exact output visible=true");
}

TEST_F(CoordinationTest, aSettleIntervalSamplesUntilItEnds) {
    EXPECT_EQ(coordinate(300), std::nullopt);
    EXPECT_TRUE(labels().contains("Observing configured settle interval"));
    // One pre-Stop sample, six settle samples 50 ms apart, then the gate at 300 ms.
    ASSERT_GE(sampledAt.size(), 8u);
    EXPECT_EQ(sampledAt[6], 300ms);
    EXPECT_EQ(sampledAt[7], 300ms);
    EXPECT_TRUE(labels().contains("Stop gate · Presentation playing · ready=true · output=true"));
}

// The second sample belongs to the settle interval and loses the output. The gate's fresh sample
// sees it again and prints output=true, but ready stays false, so one good look at the gate does
// not make up for an interrupted settle.
TEST_F(CoordinationTest, aSettleSampleWithoutOutputGoesToTheGateNotReady) {
    before = {front, noOutput};
    beforeFallback = front;
    EXPECT_EQ(coordinate(300), notConfirmed);
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(labels().contains("Stop gate · Presentation playing · ready=false · output=true"));
}

// An error from the Stop is not final. Playback is asked a third time, and its "stopped" answer
// lets recovery go on and the whole handoff succeed.
TEST_F(CoordinationTest, aStopErrorWithPlaybackStoppedStillRecovers) {
    stopError = QStringLiteral("Keynote did not exit presentation mode.");
    playbacks = {Playback::playing, Playback::playing, Playback::stopped};
    EXPECT_EQ(coordinate(), std::nullopt);
    EXPECT_TRUE(labels().contains("Stop returned an error · Keynote did not exit presentation mode."));
    EXPECT_TRUE(labels().contains("Post-Stop Presentation state · stopped"));
}

// The window flags are the same in both pre-Stop samples, so the different description is the sole
// reason for a second Foreground line. The labels compared start at index 2, after the initial
// state and the first confirmation.
TEST_F(CoordinationTest, aNewForegroundDescriptionAloneWritesASampleLine) {
    const QString other = QStringLiteral("libreoffice-impress PID 43, terminated=false");
    descriptions = {description, other};
    EXPECT_EQ(coordinate(), std::nullopt);
    EXPECT_EQ(labels().mid(2, 3),
              (QStringList{"Foreground " + description +
                               " · ZEDI foreground=true · control visible=not sampled · exact output visible=true",
                           "Foreground " + other +
                               " · ZEDI foreground=true · control visible=not sampled · exact output visible=true",
                           "Stop gate · Presentation playing · ready=true · output=true"}));
}

// With a short interval the 2 s windows hold far more than 40 samples: the cap ends each loop first.
TEST_F(CoordinationTest, fortySamplesEndThePreStopLoopBeforeItsWindow) {
    // At 10 ms the fortieth sample falls at 390 ms, far inside the 2 s window. The extra one is
    // the gate's. The activation indices equal those at 50 ms, so the cadence counts samples and
    // not time.
    interval = 10ms;
    beforeFallback = away;
    EXPECT_EQ(coordinate(), notConfirmed);
    EXPECT_EQ(samples, 40 + 1);
    EXPECT_EQ(activationsBefore, (std::vector<int>{0, 13, 26, 39}));
}

TEST_F(CoordinationTest, fortySamplesEndRecoveryBeforeItsWindowThenTheFinalSample) {
    interval = 10ms;
    afterFallback = Snapshot{true, false, true};
    EXPECT_EQ(coordinate(), notRecovered);
    // Two samples before the Stop, 40 in the capped recovery loop and one final sample make 43.
    EXPECT_EQ(samples, 2 + 40 + 1);
}

TEST_F(CoordinationTest, aFullTraceStillEndsWithTheFinalLine) {
    // With 45 marks the trace is past its limit of 40 lines before coordination begins, so the
    // closing line has to find its place in a full trace.
    for (int i = 0; i < 45; ++i)
        timing->mark(QStringLiteral("filler"));
    EXPECT_EQ(coordinate(), std::nullopt);
    EXPECT_EQ(labels().size(), 40);
    EXPECT_TRUE(labels().last().startsWith("Final state verified · "));
}

// What recovery asks for while one part of ZEDI's state stays missing: activation on its cadence (samples 0, 7, 14,
// 21, 28, 35), each window request once; 40 samples fit the 2 s window, then the final sample fails.
struct RecoveryCase {
    // Each row keeps one state for the whole of recovery and gives the number of times each kind
    // of request may then be made. The mark is the trace label that goes with the request, counted
    // separately from the call itself.
    const char* name;
    Snapshot missing;
    const char* requestMark;
    int requestMarks;
    int activations;
    int selections;
    int raises;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const RecoveryCase& c, std::ostream* out) {
    *out << c.name;
}

class RecoveryRequests : public CoordinationTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(RecoveryRequests, areMadeOnTheirCadenceOrOnce) {
    const RecoveryCase& c = GetParam();
    afterFallback = c.missing;
    EXPECT_EQ(coordinate(), notRecovered);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(samples, 2 + 40 + 1);
    EXPECT_EQ(labels().count(QString::fromUtf8(c.requestMark)), c.requestMarks);
    EXPECT_EQ(activationsAfter, c.activations);
    EXPECT_EQ(selections, c.selections);
    EXPECT_EQ(raises, c.raises);
}

// The rows also show an order of precedence. With ZEDI away, neither window is requested though
// both are missing; with ZEDI in front but no output, the output is requested and the missing
// control window is not raised. The raise comes when the control window is all that is missing.
INSTANTIATE_TEST_SUITE_P(
    Recovery, RecoveryRequests,
    ::testing::Values(RecoveryCase{"zediAway", away, "Recovering ZEDI focus after Stop", 6, 6, 0, 0},
                      RecoveryCase{"outputMissing", noOutput, "Recovering captured output after Stop", 1, 0, 1, 0},
                      RecoveryCase{"outputMissingWithControl", Snapshot{true, true, false},
                                   "Recovering captured output after Stop", 1, 0, 1, 0},
                      RecoveryCase{"controlMissing", Snapshot{true, false, true},
                                   "Attempting to raise the unambiguous ZEDI control window", 1, 0, 0, 1}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

// Every way through coordination sends the Stop at most once, and only on a confirmed state.
struct PathCase {
    const char* name;
    std::deque<Playback> playbacks;
    std::deque<Snapshot> before;
    Snapshot beforeFallback;
    std::deque<bool> allowed;
    Snapshot afterFallback;
    std::optional<QString> stopError;
    // Cancels the token from inside the first snapshot, so the coordinator finds out on returning
    // from a sample and not before it starts.
    bool cancelAtFirstSample;
    std::optional<QString> result;
    int stops;
};

void PrintTo(const PathCase& path, std::ostream* out) {
    *out << path.name;
}

class CoordinationPaths : public CoordinationTest, public ::testing::WithParamInterface<PathCase> {};

// The fixture's defaults are replaced by the row, so an empty playback queue in a row means the
// fallback, playing, for each question.
TEST_P(CoordinationPaths, sendsTheStopAtMostOnce) {
    const PathCase& path = GetParam();
    playbacks = path.playbacks;
    before = path.before;
    beforeFallback = path.beforeFallback;
    allowed = path.allowed;
    afterFallback = path.afterFallback;
    stopError = path.stopError;
    if (path.cancelAtFirstSample)
        afterSample = [this] { token.cancel(); };
    EXPECT_EQ(coordinate(), path.result);
    EXPECT_EQ(stops, path.stops);
    // Independent of the table: a row that wrongly expected two Stops would pass the comparison
    // above but fail here.
    EXPECT_LE(stops, 1);
}

const Snapshot incomplete{true, false, true};
const auto stopErr = std::optional<QString>(QStringLiteral("Action timed out after 30 seconds."));
// Rows with the same cause at different stages belong together. A refusal at the start or on
// confirmation gives foregroundChanged, at the gate notConfirmed, and on entering recovery
// notRecovered with one Stop already sent. In stoppedByItselfAtGate ZEDI is never confirmed, yet
// the gate's "stopped" answer leads to recovery and success without a Stop.
INSTANTIATE_TEST_SUITE_P(
    AllPaths, CoordinationPaths,
    ::testing::Values(
        PathCase{"completed", {}, {}, front, {}, complete, {}, false, std::nullopt, 1},
        PathCase{"unknownAtStart", {Playback::unknown}, {}, front, {}, complete, {}, false, unverifiedStart, 0},
        PathCase{"alreadyStopped", {Playback::stopped}, {}, front, {}, complete, {}, false, std::nullopt, 0},
        PathCase{"notAllowedAtStart", {}, {}, front, {false, false}, complete, {}, false, foregroundChanged, 0},
        PathCase{"notAllowedOnConfirmation", {}, {}, front, {true, false}, complete, {}, false, foregroundChanged, 0},
        PathCase{"cancelledDuringSampling", {}, {}, away, {}, complete, {}, true, foregroundChanged, 0},
        PathCase{"neverConfirmed", {}, {}, away, {}, complete, {}, false, notConfirmed, 0},
        PathCase{"notAllowedAtGate", {}, {}, front, {true, true, false}, complete, {}, false, notConfirmed, 0},
        PathCase{"unknownAtGate",
                 {Playback::playing, Playback::unknown},
                 {},
                 front,
                 {},
                 complete,
                 {},
                 false,
                 unknownAtGate,
                 0},
        PathCase{"stoppedByItselfAtGate",
                 {Playback::playing, Playback::stopped},
                 {},
                 away,
                 {},
                 complete,
                 {},
                 false,
                 std::nullopt,
                 0},
        PathCase{"stopErrorStillPlaying",
                 {Playback::playing, Playback::playing, Playback::playing},
                 {},
                 front,
                 {},
                 complete,
                 stopErr,
                 false,
                 exitUnverified,
                 1},
        PathCase{"stopErrorThenStopped",
                 {Playback::playing, Playback::playing, Playback::stopped},
                 {},
                 front,
                 {},
                 complete,
                 stopErr,
                 false,
                 std::nullopt,
                 1},
        PathCase{"notRecovered", {}, {}, front, {}, incomplete, {}, false, notRecovered, 1},
        PathCase{
            "notAllowedInRecovery", {}, {}, front, {true, true, true, false}, complete, {}, false, notRecovered, 1}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

} // namespace
