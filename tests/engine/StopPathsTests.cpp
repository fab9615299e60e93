/*
 * Checks which route a Keynote Stop takes and what it reports, mostly by comparing the exact
 * sequence of calls the fakes record. With restoration of external output on, keynoteStop tries
 * the display handoff; if that is unavailable, restoration is off or the compatibility action is
 * used, the model stops first and then restores ZEDI. A test stores settings, builds the model,
 * runs a Stop until it settles and reads calls, log lines and session state. A failed handoff or
 * stop command ends the run, while an unverified return leaves the cue incomplete and the session
 * open.
 */
#include "VarnelModelFixture.hpp"
#include "support/CaseName.hpp"

namespace {

using Status = CueActivity::Status;
using Result = DisplayHandoff::Result;

const QString unverified = QStringLiteral("Presentation stopped. Quorvel could not verify the "
                                          "requested return to ZEDI.");
// The driver check tells the routes apart: true opens a handoff attempt, false opens the
// stop-first route. After an unavailable handoff both appear, in that order.
const QString handoffProbe = QStringLiteral("driver checkingActivePlayback=true");
const QString stopFirstDriver = QStringLiteral("driver checkingActivePlayback=false");
const QString displayTest = QStringLiteral("hasExternalDisplay");

// An empty option leaves the setting unwritten, so a test can tell the default from an explicit
// true or false. Designated initializers have to name the fields in this order.
struct StopSettings {
    std::optional<bool> restoreExternalOutput = {};
    std::optional<bool> maskZEDITransition = {};
};

class StopPaths : public ModelTest {
protected:
    void start(StopSettings stopSettings) {
        VarnelSettings settings;
        if (stopSettings.restoreExternalOutput)
            settings.setRestoreZEDIExternalOutput(*stopSettings.restoreExternalOutput);
        if (stopSettings.maskZEDITransition)
            settings.setMaskZEDIDisplayTransition(*stopSettings.maskZEDITransition);
        // The settings have to be in the store before the model is built, so that it starts with
        // them.
        store(settings);
        makeModel();
    }

    static Mapping stopMapping(Action action) {
        Mapping stop(QStringLiteral("/stop"), action);
        stop.displayName = QStringLiteral("Stop");
        return stop;
    }

    // Derives the expected text from the same mapping through describe(), so the tests need no
    // copy of the request's wording. The dereference relies on a Stop yielding a request without a
    // slide number.
    static QString stopRun(Action action, bool waitForExit) {
        return FakeCollaborators::describe(*stopMapping(action).request(std::nullopt, waitForExit));
    }

    // A manual Stop test, run to its end; the test's own log lines are what the tests read.
    void stop(Action action, bool returnToZEDI) {
        model->test(stopMapping(action), std::nullopt, returnToZEDI);
        settle();
    }

    QStringList traceLabels() const {
        QStringList labels;
        // Section 3 onwards drops the prefix and the two times: "Transition timing · +0.0 ms ·
        // Δ0.0 ms · Display handoff started · settle delay 0 ms" gives "Display handoff started ·
        // settle delay 0 ms", with the separator inside the label kept. Lines that begin with
        // "ZEDI-first" do not match the prefix and are left out.
        for (const auto& text : logTexts())
            if (text.startsWith(QStringLiteral("Transition timing · ")))
                labels.append(text.section(QStringLiteral(" · "), 3));
        return labels;
    }

    // The calls without the observer's, which runs beside the stop; answers whether it started and ended.
    QStringList callsBesideObserver(bool* observed = nullptr) const {
        QStringList calls = fakes.calls;
        // The observer's calls may fall anywhere among those of the stop, so they are removed
        // before the order is compared. removeAll() returns how many it took out, and exactly one
        // start and one end count as observed.
        const auto started = calls.removeAll(QStringLiteral("observe.start"));
        const auto ended = calls.removeAll(QStringLiteral("observe.end"));
        // Passing no pointer means that no observer is expected, and an observer call then fails
        // the test.
        if (observed)
            *observed = started == 1 && ended == 1;
        else
            EXPECT_EQ(started + ended, 0);
        return calls;
    }

    // Returns the first matching line. If the run logged no result, the empty string fails the
    // caller's comparison.
    QString resultLine() const {
        for (const auto& text : logTexts())
            if (text.startsWith(QStringLiteral("Completed Test · Stop")) ||
                text.startsWith(QStringLiteral("Test · Stop failed")))
                return text;
        return {};
    }
};

TEST_F(StopPaths, WithoutTheReturnAStopIsThePlainCommand) {
    // Restoration is on but the return is not requested, and that alone keeps the stop off both
    // return routes: a single command, no driver check and no wait for exit.
    start({.restoreExternalOutput = true});
    fakes.commandResults = {QStringLiteral("Command exited with status 1.")};
    stop(Action::keynoteStop, false);
    EXPECT_EQ(fakes.calls, QStringList{stopRun(Action::keynoteStop, false)});
    EXPECT_EQ(resultLine(), QStringLiteral("Test · Stop failed · Command exited with status 1."));
    EXPECT_TRUE(traceLabels().isEmpty()); // only a Stop that waits for Keynote carries a trace
}

class StopPathsWithoutRestoration : public StopPaths, public ::testing::WithParamInterface<Action> {};

TEST_P(StopPathsWithoutRestoration, BothStopsTakeStopFirstWithoutTheDisplayTest) {
    start({});
    // An external display is present, so includeOutput=false below comes from the setting and not
    // from a missing display.
    fakes.externalDisplay = true;
    stop(GetParam(), true);
    EXPECT_EQ(fakes.calls, (QStringList{stopFirstDriver, stopRun(GetParam(), true),
                                        QStringLiteral("restoreZEDI includeOutput=false")}));
    EXPECT_EQ(resultLine(), QStringLiteral("Completed Test · Stop."));
    EXPECT_EQ(traceLabels(),
              (QStringList{"Manual Stop test queued", "Impress Stop dequeued", "Dispatching Impress Stop",
                           "Impress Stop returned successfully", "ZEDI restore"}));
}

INSTANTIATE_TEST_SUITE_P(Actions, StopPathsWithoutRestoration,
                         ::testing::Values(Action::keynoteStop, Action::keynoteStopCompatibility),
                         [](const auto& info) {
                             // The text becomes part of the test's name; GoogleTest requires it to
                             // be unique in the suite and free of spaces and punctuation.
                             return std::string(info.param == Action::keynoteStop ? "Stop" : "StopCompatibility");
                         });

TEST_F(StopPaths, CompatibilityStopNeverCallsTheHandoff) {
    start({.restoreExternalOutput = true});
    fakes.externalDisplay = true;
    stop(Action::keynoteStopCompatibility, true);
    bool observed = false;
    // With restoration on, the display test does run, and its positive answer brings both the
    // observer and includeOutput=true.
    EXPECT_EQ(callsBesideObserver(&observed),
              (QStringList{stopFirstDriver, displayTest, stopRun(Action::keynoteStopCompatibility, true),
                           QStringLiteral("restoreZEDI includeOutput=true")}));
    EXPECT_TRUE(observed);
    EXPECT_TRUE(traceLabels().contains(QStringLiteral("observer sample")));
}

TEST_F(StopPaths, WithoutAnExternalDisplayNoObserverRunsAndOutputIsNotRestored) {
    start({.restoreExternalOutput = true});
    fakes.externalDisplay = false;
    stop(Action::keynoteStopCompatibility, true);
    // The unfiltered list is compared, so a single observer call would fail this check as well.
    EXPECT_EQ(fakes.calls, (QStringList{stopFirstDriver, displayTest, stopRun(Action::keynoteStopCompatibility, true),
                                        QStringLiteral("restoreZEDI includeOutput=false")}));
}

// phase is the expected result: activation when the option is absent or on and the generation is
// unchanged, off when the option is off or the generation was renewed in between.
struct MaskCase {
    const char* name;
    std::optional<bool> maskOption;
    bool renewGeneration;
    const char* phase;
};

class StopPathsMask : public StopPaths, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(StopPathsMask, TheHandoffGetsTheMaskOnlyWhilePermittedAndWanted) {
    start({.restoreExternalOutput = true, .maskZEDITransition = GetParam().maskOption});
    // Calls test() directly because stop() would also settle, leaving no moment between dequeue
    // and run in which to renew the generation.
    model->test(stopMapping(Action::keynoteStop), std::nullopt, true);
    if (GetParam().renewGeneration)
        model->renewTransitionMaskGeneration(); // after the dequeue, before the
                                                // job's task begins
    settle();
    // Only the phase varies. GenerationRenewed expects "handoff phase=off lifetime=ms850 settle=0
    // sharedMask=true", so losing the mask changes neither the lifetime nor the route.
    EXPECT_EQ(fakes.calls, (QStringList{handoffProbe, QStringLiteral("handoff phase=%1 lifetime=ms850 settle=0 "
                                                                     "sharedMask=true")
                                                          .arg(QString::fromUtf8(GetParam().phase))}));
    EXPECT_EQ(resultLine(), QStringLiteral("Completed Test · Stop."));
}

INSTANTIATE_TEST_SUITE_P(Masks, StopPathsMask,
                         ::testing::Values(MaskCase{"OptionAbsent", std::nullopt, false, "activation"},
                                           MaskCase{"OptionOn", true, false, "activation"},
                                           MaskCase{"OptionOff", false, false, "off"},
                                           MaskCase{"GenerationRenewed", std::nullopt, true, "off"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StopPaths, AFailedHandoffReturnsItsTextUnchanged) {
    start({.restoreExternalOutput = true});
    fakes.handoffResult =
        Result::failed(QStringLiteral("Keynote Stop was not sent. Use Impress Stop (Compatibility)."));
    stop(Action::keynoteStop, true);
    // The two calls are the probe and the handoff. A failed handoff ends the run here, unlike an
    // unavailable one, so no stop-first command follows.
    EXPECT_EQ(fakes.calls.size(), 2);
    EXPECT_EQ(resultLine(), QStringLiteral("Test · Stop failed · Keynote Stop was not sent. "
                                           "Use Impress Stop (Compatibility)."));
}

TEST_F(StopPaths, AnUnavailableHandoffFallsBackToStopFirstWithItsLine) {
    start({.restoreExternalOutput = true});
    // Unavailable, unlike failed, lets the stop continue on the other route, so the list below
    // holds the calls of both routes in sequence.
    fakes.handoffResult = Result::unavailable(QStringLiteral("The running ZEDI process could not be verified."));
    fakes.externalDisplay = true;
    stop(Action::keynoteStop, true);
    bool observed = false;
    EXPECT_EQ(callsBesideObserver(&observed),
              (QStringList{handoffProbe,
                           QStringLiteral("handoff phase=activation lifetime=ms850 "
                                          "settle=0 sharedMask=true"),
                           stopFirstDriver, displayTest, stopRun(Action::keynoteStop, true),
                           QStringLiteral("restoreZEDI includeOutput=true")}));
    EXPECT_TRUE(observed);
    const auto lines = logTexts();
    const auto fallback = lines.indexOf(QStringLiteral("Return to ZEDI · Using Stop-first compatibility · The "
                                                       "running ZEDI process could not be verified."));
    // indexOf() gives -1 for a missing line, which would satisfy the less-than check below, so the
    // line's presence is asserted first.
    ASSERT_GE(fallback, 0);
    EXPECT_LT(fallback, lines.indexOf(QStringLiteral("Return to ZEDI · fake return")));
    EXPECT_EQ(resultLine(), QStringLiteral("Completed Test · Stop."));
}

TEST_F(StopPaths, WhenKeynoteHasQuitDuringItsSessionZEDIIsRestoredWithoutAStop) {
    start({});
    // With a session open, a Keynote that is not running must have quit since. Sending the stop
    // would relaunch it, so the model goes straight to the restore and still finishes the session
    // as a completed stop.
    fakes.session->open(keynoteBundleIdentifier);
    fakes.keynoteRunning = false;
    stop(Action::keynoteStop, true);
    EXPECT_EQ(fakes.calls, (QStringList{stopFirstDriver, QStringLiteral("restoreZEDI includeOutput=false"),
                                        QStringLiteral("session.finish Stop completed")}));
    EXPECT_TRUE(
        traceLabels().contains(QStringLiteral("Impress process absent · restoring ZEDI without relaunching Impress")));
}

TEST_F(StopPaths, WithNoSessionOpenTheStopRunsEvenWhenKeynoteIsNotRunning) {
    start({});
    // The counterpart of the test above: without an open session, Keynote not running is no reason
    // to drop the command.
    fakes.keynoteRunning = false;
    stop(Action::keynoteStop, true);
    EXPECT_TRUE(fakes.calls.contains(stopRun(Action::keynoteStop, true)));
}

TEST_F(StopPaths, AnUnverifiedReturnIsIncompleteAndKeepsTheSession) {
    start({});
    fakes.session->open(keynoteBundleIdentifier);
    fakes.zediVerified = false;
    // Manual tests log without a cue, so this job is built by hand around a received cue whose
    // status can be checked.
    const auto cueID = model->receiveCue(QStringLiteral("/stop"), QStringLiteral("Stop"));
    VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::listening);
    // The table holds the mapping that the job will carry and the receiver is listening, so the
    // job agrees with the model's current state when it runs.
    VarnelModelTestAccess::setTable(*model, [] {
        VarnelSettings settings;
        settings.mappings = {stopMapping(Action::keynoteStop)};
        return settings.validatedMappings();
    }());
    const auto mapped = *model->table().find(QStringLiteral("/stop"));
    // The request waits for Keynote to exit and the job asks for the return; the two flags go
    // together, as in the manual stops above.
    VarnelModelTestAccess::enqueue(
        *model, VarnelModel::Job{.work = VarnelModel::Work::builtIn(*mapped.request(std::nullopt, true), mapped.action),
                                 .label = QStringLiteral("/stop → Stop"),
                                 .fromOSC = true,
                                 .returnToZEDI = true,
                                 .timing = std::make_shared<TransitionTiming>(),
                                 .standardMapping = mapped,
                                 .cueID = cueID});
    settle();
    EXPECT_EQ(model->cues().front().status, Status::incomplete);
    EXPECT_EQ(model->cues().front().detail, unverified);
    // The log line says failed although the cue's status is incomplete; both give the same reason.
    EXPECT_TRUE(logTexts().contains(QStringLiteral("/stop → Stop failed · ") + unverified));
    // The session has to stay open after an unverified return, so no finish call is recorded and
    // Keynote remains the owner.
    EXPECT_FALSE(fakes.calls.contains(QStringLiteral("session.finish Stop completed")));
    EXPECT_EQ(model->presentation().owner(), keynoteBundleIdentifier);
}

TEST_F(StopPaths, AFailedStopCommandEndsTheStopWithoutTheReturn) {
    start({.restoreExternalOutput = true});
    fakes.externalDisplay = true;
    fakes.commandResults = {QStringLiteral("Keynote got an error: AppleEvent timed out.")};
    stop(Action::keynoteStopCompatibility, true);
    bool observed = false;
    // The list ends with the stop command: its failure means that restoreZEDI is not called, even
    // with a display present.
    EXPECT_EQ(callsBesideObserver(&observed),
              (QStringList{stopFirstDriver, displayTest, stopRun(Action::keynoteStopCompatibility, true)}));
    EXPECT_TRUE(observed); // cancelled when the stop failed
    EXPECT_EQ(resultLine(), QStringLiteral("Test · Stop failed · Keynote got an error: AppleEvent timed out."));
    EXPECT_TRUE(traceLabels().contains(QStringLiteral("Impress Stop failed")));
}

TEST_F(StopPaths, ASuccessfulStopClosesAnOpenSessionBeforeTheTraceIsLogged) {
    start({});
    fakes.session->open(keynoteBundleIdentifier);
    stop(Action::keynoteStop, true);
    auto lines = logTexts();
    const auto completed = lines.indexOf(QStringLiteral("Completed Test · Stop."));
    // For a missing line, completed would be -1 and completed + 1 would read the first log line,
    // so the test stops here. value() gives an empty string past the end of the list.
    ASSERT_GE(completed, 0);
    EXPECT_EQ(lines.value(completed + 1), QStringLiteral("Display handoff · Invalidated presentation session "
                                                         "· Stop completed."));
    EXPECT_TRUE(lines.value(completed + 2).startsWith(QStringLiteral("Transition timing · +")));
    EXPECT_EQ(model->presentation().owner(), std::nullopt);
}

TEST_F(StopPaths, WithNoSessionOpenThereIsNoInvalidationLine) {
    start({});
    stop(Action::keynoteStop, true);
    auto lines = logTexts();
    const auto completed = lines.indexOf(QStringLiteral("Completed Test · Stop."));
    ASSERT_GE(completed, 0);
    // The trace follows the result directly, which shows that the invalidation line depends on a
    // session having been open.
    EXPECT_TRUE(lines.value(completed + 1).startsWith(QStringLiteral("Transition timing · +")));
}

TEST(DisplayHandoffConfiguration, ConfigurationsDifferingOnlyInLifetimeDiffer) {
    const DisplayHandoff::Configuration a{0, TransitionMaskPhase::activation, TransitionMaskLifetime::ms850};
    auto b = a;
    EXPECT_EQ(a, b);
    // Equality has to cover the lifetime; a comparison that skipped it would treat two different
    // mask durations as the same configuration.
    b.maskLifetime = TransitionMaskLifetime::ms1000;
    EXPECT_NE(a, b);
}

} // namespace

namespace {

// Without a ZEDI recorded at Keynote Start the preferred handoff refuses before acting and the return to ZEDI is
// unverified, so a Stop that asks for the return ends incomplete, never as a fake success.
TEST(StopPathsDefaults, TheDefaultHandoffFallsBackAndReportsTheReturnUnverified) {
    // desktop and commands are declared before the model and so outlive it: the model works on the
    // store, and the lambda it holds refers to commands.
    FakeDesktop desktop;
    VarnelSettings settings;
    settings.setRestoreZEDIExternalOutput(true);
    desktop.keyValueStore().setData(VarnelModel::settingsKey, settings.toJson());
    QStringList commands;
    VarnelModel::Collaborators collaborators;
    // Only the command runner is supplied; the other collaborators stay at their defaults, whose
    // behaviour is the subject here.
    collaborators.runBuiltIn = [&commands](ActionRequest request) -> QCoro::Task<std::optional<QString>> {
        commands.append(FakeCollaborators::describe(request));
        co_return std::nullopt;
    };
    VarnelModel model(desktop.keyValueStore(), std::move(collaborators));
    Mapping stop(QStringLiteral("/stop"), Action::keynoteStop);
    model.test(stop, std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] {
        desktop.clock().advanceToNextDeadline(); // the return to ZEDI waits on virtual time
        return !model.isActionBusy();
    }));

    QStringList lines;
    for (const auto& entry : model.log())
        lines.prepend(entry.text);
    EXPECT_TRUE(lines.contains(QStringLiteral("Return to ZEDI · Using Stop-first compatibility · The running ZEDI "
                                              "process could not be verified.")));
    // Comes from the handoff attempt, which had already begun its own trace when it fell back.
    EXPECT_TRUE(lines.contains(QStringLiteral("ZEDI-first · Transition timing · +0.0 ms · Δ0.0 ms · Display handoff "
                                              "started · settle delay 0 ms")));
    // The mapping has no display name, so the label uses the action's name, Impress Stop.
    EXPECT_TRUE(lines.contains(QStringLiteral("Test · Impress Stop failed · ") + unverified));
    EXPECT_EQ(commands.size(), 1); // the Stop itself was sent
}

} // namespace
