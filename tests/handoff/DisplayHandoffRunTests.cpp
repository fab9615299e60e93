/*
 * Plays the complete display handoff on a staged fake desktop and judges it by the result, the
 * number of Stops sent and the logged trace. Tests arrange the stage first, or hang a hook on the
 * moment the output is selected, and then call run(). One parameterised suite covers refusals
 * before anything is sent, another the different ways a started run can end. Most checks compare
 * trace lines with their timing prefix removed, so the wording and order of the log are part of
 * what is tested.
 */
#include "Handoff/DisplayHandoff.hpp"

#include "Handoff/ZEDIForeground.hpp"
#include "Handoff/ZEDIOutputRestoration.hpp"

#include "support/HandoffStage.hpp"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The whole run on the stage's fake desktop with the standard environment.
class HandoffRun : public ::testing::Test {
public:
    // A fatal failure here makes GoogleTest skip the test body, so a stage that lacks a
    // prerequisite is reported as such and not as a failed handoff.
    void SetUp() override { ASSERT_EQ(stage.prerequisiteFailure(), std::nullopt); }

    // Without arguments the run has no mask and a token nobody has cancelled.
    DisplayHandoff::Result run(TransitionMaskPhase maskPhase = TransitionMaskPhase::off, CancellationToken token = {}) {
        return stage.run(maskPhase, std::move(token));
    }

    // The logged trace without its prefix and times.
    QStringList labels() const {
        // Removes the elapsed time and the step time, which differ from line to line: "ZEDI-first
        // · Transition timing · +12.0 ms · Δ3.0 ms · Stop returned successfully" becomes "Stop
        // returned successfully". A line without the prefix passes through unchanged, so the
        // prefix itself needs its own check.
        static const QRegularExpression prefix(
            QStringLiteral("^ZEDI-first · Transition timing · \\+[0-9.]+ ms · Δ[0-9.]+ ms · "));
        QStringList result;
        // Takes each line by value, because remove() edits the string in place and the log has to
        // keep its prefixes.
        for (auto line : stage.logged)
            result.append(line.remove(prefix));
        return result;
    }

    // After the Stop the desktop is asked to give back the full screen the show took, and does so or not.
    void giveBackFullScreen(bool given) {
        // The captured flag lives in the lambda object and not in the coroutine's frame, so the
        // stored function has to outlive the task it returns.
        stage.environment.giveBackFullScreen =
            [given]() -> QCoro::Task<std::optional<ZEDIOutputRestoration::Restoration>> {
            co_return ZEDIOutputRestoration::Restoration{
                given ? QStringLiteral("Full screen again.") : fullScreenNotGivenBack, given};
        };
    }
    // Static, so the coroutine can name it without capturing the fixture. The last test expects
    // the same text as the failure of the run.
    static inline const QString fullScreenNotGivenBack = QStringLiteral("Not full screen again.");

    // The stage keeps working on this desktop and the references below point into the stage, so
    // the order of these members matters.
    FakeDesktop desktop;
    HandoffStage stage{desktop};
    ActivationPolicyScope& scope = stage.scope;
    FakeApplicationLifecycle& application = stage.application;
    const int& stops = stage.stops;
    QStringList& logged = stage.logged;
};

const QString keynoteFront = QStringLiteral("libreoffice-impress PID 502, terminated=false");
const QString zediFront = QStringLiteral("com.soloautomation.solopro PID 501, terminated=false");
// Ends at "scoped=" so that each expected line can add true or false. The stage has no main window
// open, hence the accessory policy, 1, is in force from the start.
const QString scopeState = QStringLiteral("actual policy=1 · main window open=false · tracked=false · visible=false · "
                                          "minimized=false · app hidden=false · foreground=false · scoped=");

TEST_F(HandoffRun, theTypicalSuccessTraceLineByLine) {
    EXPECT_EQ(run(), DisplayHandoff::Result::completed());
    EXPECT_EQ(stops, 1);
    // Compares the whole list, so a missing, extra or moved line fails. The order carries the main
    // rule: the output is selected and confirmed, the Stop gate passes, and only then is the Stop
    // dispatched. The control window is sampled only after the Stop; until then the lines say "not
    // sampled".
    EXPECT_EQ(
        labels(),
        (QStringList{
            "Display handoff started · settle delay 0 ms",
            "Initial foreground · " + keynoteFront,
            "ZEDI discovery · captured PID revalidated · " + zediFront,
            "Before scoped accessory request · " + scopeState + "false",
            "Scoped policy observed · " + scopeState + "true",
            "Initial playback state · playing",
            "Foreground " + keynoteFront +
                " · ZEDI foreground=false · control visible=not sampled · exact output visible=false",
            "ZEDI activation requested · accepted=true · after Stop=false",
            "Foreground " + zediFront +
                " · ZEDI foreground=true · control visible=not sampled · exact output visible=false",
            "Selecting captured external output before Stop",
            "ZEDI Window menu opened",
            "Second ZEDI Window entry selected via Accessibility",
            "Output item press returned (success)",
            "First confirmation of the exact captured ZEDI output",
            "Foreground " + zediFront +
                " · ZEDI foreground=true · control visible=not sampled · exact output visible=true",
            "Stop gate · Presentation playing · ready=true · output=true",
            "Dispatching fixed Presentation Stop",
            "Stop returned successfully",
            "Post-Stop Presentation state · stopped",
            "Foreground " + zediFront + " · ZEDI foreground=true · control visible=true · exact output visible=true",
            "Final state verified · Presentation stopped · ZEDI foreground · control visible · exact output "
            "visible",
            "Before policy restoration · foreground " + zediFront + " · " + scopeState + "false",
            "After policy restoration · verified=true · foreground " + zediFront + " · " + scopeState + "false",
            "After policy restoration · ZEDI foreground, control and exact output remained verified",
            "Final foreground · " + zediFront + " · total elapsed",
        }));
    // labels() would hide a line logged without the prefix, so the raw log is checked here.
    for (const QString& line : logged)
        EXPECT_TRUE(line.startsWith(QStringLiteral("ZEDI-first · Transition timing · "))) << line.toStdString();
    EXPECT_EQ(desktop.applications().activeApplication(), stage.zedi);
    EXPECT_TRUE(scope.normalPolicyRestored());
}

TEST_F(HandoffRun, theMaskCoversTheAudienceDisplayUntilTheOutputIsConfirmedUnderIt) {
    EXPECT_EQ(run(TransitionMaskPhase::activation), DisplayHandoff::Result::completed());
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(desktop.maskSurface().panels().size(), 1u);
    const auto& panel = *desktop.maskSurface().panels().front();
    // Display 2 is the external one; the built-in display has the number 1.
    EXPECT_EQ(panel.display, 2u);
    EXPECT_EQ(panel.shows, 1);
    EXPECT_TRUE(panel.closed);

    const QStringList lines = labels();
    // indexOf() with an expression has to match the entire line, hence the trailing ".*" for the
    // times at its end.
    const auto removed =
        lines.indexOf(QRegularExpression(QStringLiteral("Mask removed · underlying exact output ready .*")));
    const auto confirmed =
        lines.indexOf(QRegularExpression(QStringLiteral("Exact ZEDI output confirmed without mask · .*")));
    const auto stop = lines.indexOf(QStringLiteral("Dispatching fixed Presentation Stop"));
    // indexOf() gives -1 for a missing line. This check comes first because a removed of -1 could
    // otherwise agree with a confirmed of 0 in the next one.
    EXPECT_GE(removed, 0) << lines.join('\n').toStdString();
    EXPECT_EQ(confirmed, removed + 1);
    EXPECT_LT(confirmed, stop) << "the audience sees ZEDI's output before Keynote stops";
    EXPECT_EQ(lines.filter(QStringLiteral("Exact ZEDI output confirmed without mask")).size(), 1);
    // Written only when the sampled pair changes: once over the slideshow, once under ZEDI's output.
    EXPECT_EQ(lines.filter(QStringLiteral("Window list sample · mask listed=")),
              (QStringList{"Window list sample · mask listed=true · first display-sized window=true",
                           "Window list sample · mask listed=true · first display-sized window=false"}));
}

// Refusals before anything is sent: the model then takes its Stop-first path.
struct RefusalCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and made of
    // characters GoogleTest accepts there.
    const char* name;
    // Runs after SetUp(), so it spoils a stage that was complete a moment before.
    std::function<void(HandoffRun&)> arrange;
    // Expected twice: as the text of the unavailable result and in the "Preflight exited" line.
    QString reason;
};

class HandoffRefusal : public HandoffRun, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(HandoffRefusal, sendsNothingAndLeavesTheWholeTrace) {
    GetParam().arrange(*this);
    // Counted after arrange(), so requests made while setting up are not blamed on the run.
    const auto activationsBefore = desktop.applications().raiseRequests().size();
    EXPECT_EQ(run(TransitionMaskPhase::activation), DisplayHandoff::Result::unavailable(GetParam().reason));
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(desktop.applications().raiseRequests().size(), activationsBefore) << "ZEDI was not activated";
    EXPECT_TRUE(desktop.maskSurface().panels().empty());
    EXPECT_TRUE(desktop.accessibility().performedActions().isEmpty());

    const QStringList lines = labels();
    // Four lines keep the first two and the last two checks apart, and the indexes below within
    // the list.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.first(), "Display handoff started · settle delay 0 ms");
    EXPECT_EQ(lines[1], "Initial foreground · " + keynoteFront);
    EXPECT_EQ(lines[lines.size() - 2], "Preflight exited · " + GetParam().reason);
    EXPECT_EQ(lines.last(), "Final foreground · " + keynoteFront + " · total elapsed");
}

INSTANTIATE_TEST_SUITE_P(
    Preflight, HandoffRefusal,
    ::testing::Values(
        RefusalCase{"zediRelaunched",
                    [](HandoffRun& t) {
                        // The new process has the same bundle identifier as the old one, so
                        // finding ZEDI by identifier alone is not enough: it has to be the process
                        // captured earlier.
                        t.stage.zedi->terminate();
                        t.desktop.applications().addRunning(ZEDIForeground::zediBundleIdentifier,
                                                            HandoffStage::zediName);
                    },
                    "The running ZEDI process could not be verified."},
        RefusalCase{"secondStopAfterTheSessionEnded", [](HandoffRun&) { ZEDIForeground::clearRememberedZEDI(); },
                    "The running ZEDI process could not be verified."},
        RefusalCase{"nothingCaptured", [](HandoffRun&) { runTask(ZEDIOutputRestoration::clear()); },
                    "No ZEDI output was captured at Impress Start."},
        RefusalCase{"noAccessibility", [](HandoffRun& t) { t.desktop.accessibility().setEnabled(false); },
                    "The accessibility bus is off."},
        RefusalCase{"externalDisplayGone",
                    [](HandoffRun& t) {
                        // Leaves only the built-in display, so the captured display number no
                        // longer exists.
                        t.desktop.displayServer().setDisplays(
                            std::vector<DisplayInfo>{{1, HandoffStage::builtInRect, true, false, true, true}});
                    },
                    "The captured external display is unavailable."},
        RefusalCase{"noRunningScope", [](HandoffRun&) { HandoffPolicyScope::setRunning(nullptr); },
                    "The handoff runtime is unavailable."},
        RefusalCase{"policyAlreadyLent",
                    [](HandoffRun& t) { t.scope.beginHandoffPolicy(std::make_shared<TransitionTiming>()); },
                    "The scoped accessory policy could not be verified."}),
    [](const auto& info) { return info.param.name; });

TEST_F(HandoffRun, aCallerThatHasCancelledGetsNothingSent) {
    CancellationToken cancelled;
    cancelled.cancel();
    // A cancelled run is failed and not unavailable. That difference matters to the caller, since
    // an unavailable result is the one followed by the Stop-first path.
    EXPECT_EQ(run(TransitionMaskPhase::off, cancelled),
              DisplayHandoff::Result::failed(QStringLiteral("Display handoff cancelled before Stop.")));
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(scope.normalPolicyRestored());
    EXPECT_FALSE(labels().filter(QStringLiteral("Preflight exited")).size());
}

TEST_F(HandoffRun, theUserTakingTheApplicationBackBeforeTheStopSendsNothing) {
    // Fires after ZEDI was activated and its output chosen but before the Stop gate, the last
    // stretch in which the run can still give up without a Stop.
    stage.onOutputSelected = [this] { application.activate(); }; // the user clicks Quorvel
    EXPECT_EQ(run(TransitionMaskPhase::activation),
              DisplayHandoff::Result::failed(QStringLiteral(
                  "Foreground changed or the transition was cancelled. No presentation Stop was sent. Use Impress "
                  "Stop (Compatibility) if needed.")));
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(stage.generations, 1) << "the mask generation is renewed";
    EXPECT_TRUE(desktop.maskSurface().panels().front()->closed);
    EXPECT_TRUE(scope.normalPolicyRestored());
    const QStringList lines = labels();
    // The mask comes down as soon as the policy is relinquished, so the run's own clean-up finds
    // the scope already given up. The last line still names ZEDI, as it stays in front on the fake
    // desktop.
    EXPECT_EQ(
        lines.mid(lines.size() - 3),
        (QStringList{"Mask removed · handoff policy relinquished · actual lifetime 130.0 ms · cleanup 0.0 ms",
                     "Handoff scope already relinquished", "Final foreground · " + zediFront + " · total elapsed"}));
}

TEST_F(HandoffRun, aDisplayChangeTakesTheMaskDownAndTheHandoffGoesOn) {
    // Posts the workspace change first and the display change second; the checks below rely on
    // that order.
    stage.onOutputSelected = [this] {
        desktop.applications().currentDesktopChanged().post();
        desktop.displayServer().displaysChanged().post();
    };
    EXPECT_EQ(run(TransitionMaskPhase::activation), DisplayHandoff::Result::completed());
    EXPECT_EQ(stops, 1);
    const QStringList lines = labels();
    const auto space = lines.indexOf(QStringLiteral("The desktop switched to another workspace"));
    const auto display = lines.indexOf(QStringLiteral("Display configuration changed during the handoff"));
    ASSERT_GE(space, 0) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[space + 1].startsWith(QStringLiteral("Mask observation · "))) << lines[space + 1].toStdString();
    ASSERT_GT(display, space);
    // Two lines on, because one line, not checked here, stands between the display change and the
    // removal. A workspace change alone is followed by an observation of the mask.
    EXPECT_TRUE(lines[display + 2].startsWith(QStringLiteral("Mask removed · display configuration changed · ")))
        << lines.join('\n').toStdString();

    // The run no longer listens.
    logged.clear();
    // Both signals are posted again after the run. An empty log shows that its subscriptions ended
    // with it; a leftover one would write into a finished trace.
    desktop.displayServer().displaysChanged().post();
    desktop.applications().currentDesktopChanged().post();
    EXPECT_TRUE(logged.isEmpty());
}

// Whatever happens, the presenter gets at most one Stop and the run leaves the policy back, the mask down and one
// final line.
struct PathCase {
    const char* name;
    std::function<void(HandoffRun&)> arrange;
    // The exact number expected, 0 or 1, so a Stop that should have been sent and was not fails as
    // well.
    int stops;
    DisplayHandoff::Result::Kind result;
};

class HandoffPaths : public HandoffRun, public ::testing::WithParamInterface<PathCase> {};

TEST_P(HandoffPaths, sendsTheStopAtMostOnce) {
    GetParam().arrange(*this);
    const auto result = run(TransitionMaskPhase::activation);
    // Only the kind is compared; the text is printed when it differs, to show which path was
    // taken.
    EXPECT_EQ(result.kind, GetParam().result) << result.text.toStdString();
    EXPECT_EQ(stops, GetParam().stops);
    EXPECT_TRUE(scope.normalPolicyRestored());
    // Looks at whether a panel is still shown, not at how many there were. A path that put up no
    // mask has an empty list and passes.
    for (const auto& panel : desktop.maskSurface().panels())
        EXPECT_FALSE(panel->shown);
    const QStringList lines = labels();
    // Together these two lines say that there is exactly one final line and that nothing is logged
    // after it.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Final foreground · "))).size(), 1);
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Final foreground · "))) << lines.join('\n').toStdString();
}

using Kind = DisplayHandoff::Result::Kind;
// A result of failed does not tell whether a Stop went out: the user coming back and the short
// policy deadline fail with 0 Stops, while full screen not given back fails after 1. A show that
// had already stopped completes with 0, as there is nothing left to stop.
INSTANTIATE_TEST_SUITE_P(
    Run, HandoffPaths,
    ::testing::Values(
        PathCase{"success", [](HandoffRun&) {}, 1, Kind::completed},
        PathCase{"alreadyStopped", [](HandoffRun& t) { t.stage.playing = false; }, 0, Kind::completed},
        PathCase{"userBackBeforeStop",
                 [](HandoffRun& t) { t.stage.onOutputSelected = [&t] { t.stage.application.activate(); }; }, 0,
                 Kind::failed},
        PathCase{"policyDeadline", [](HandoffRun& t) { t.stage.environment.policyDeadline = 100ms; }, 0, Kind::failed},
        PathCase{"displaysChange",
                 [](HandoffRun& t) {
                     // The inner lambda keeps a reference to the fixture, which outlives the run
                     // that calls the hook.
                     t.stage.onOutputSelected = [&t] { t.desktop.displayServer().displaysChanged().post(); };
                 },
                 1, Kind::completed},
        PathCase{"fullScreenGivenBack", [](HandoffRun& t) { t.giveBackFullScreen(true); }, 1, Kind::completed},
        PathCase{"fullScreenNotGivenBack", [](HandoffRun& t) { t.giveBackFullScreen(false); }, 1, Kind::failed}),
    [](const auto& info) { return info.param.name; });

// Goes further than the matching case above: it runs without a mask and compares the failure text
// too. The text has to appear in the trace exactly once, behind "ZEDI output · ".
TEST_F(HandoffRun, AFullScreenTheShowTookAndTheDesktopDidNotGiveBackIsTheFailureAfterAnOtherwiseVerifiedReturn) {
    giveBackFullScreen(false);
    EXPECT_EQ(run(), DisplayHandoff::Result::failed(fullScreenNotGivenBack));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(labels().filter("ZEDI output · " + fullScreenNotGivenBack).size(), 1)
        << labels().join('\n').toStdString();
}

} // namespace
