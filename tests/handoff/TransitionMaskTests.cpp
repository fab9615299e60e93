/*
 * Drives TransitionMask on a fake desktop whose clock the tests advance by hand, so lifetimes can
 * be checked to a fraction of a millisecond. A reservation starts with begin, which returns a
 * token, and show then puts up one panel for that token. It finishes through the deadline,
 * removeIfReady, end or cancel. The steps leave marks in a TransitionTiming, and most checks read
 * those marks back as labels. The later tests cover displays and panels that must be refused, and
 * the lookup of a window number by title.
 */
#include "Handoff/TransitionMask.hpp"
#include "Handoff/TransitionTiming.hpp"
#include "Platform/Sleep.hpp"

#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// These identifiers also show up in the labels: a mask on the external screen is reported as
// "display 2".
constexpr quint32 builtIn = 1;
constexpr quint32 external = 2;

// The same label is expected for every refusal below, whether the display or the panel was the
// reason.
const QString skipped = QStringLiteral("Mask skipped · audience display or panel could not be verified");
// State of a shown panel on the fake surface by default; setOnCurrentDesktop(false) flips the
// middle value.
const QString orderedVisible = QStringLiteral("ordered=true · on the current desktop=true · exposed=true");

// One parsed trace line: the milliseconds after the plus sign and the text after the last
// separator. The Δ value is matched but dropped.
struct Line {
    double elapsed;
    QString label;
};

// Parses every trace line. One that does not match fails the test but still yields an entry with 0
// and an empty label, so the indexes of later lines stay right.
std::vector<Line> linesOf(const TransitionTiming& timing) {
    static const QRegularExpression pattern(
        QStringLiteral("^Transition timing · \\+(\\d+\\.\\d) ms · Δ\\S+ ms · (.*)$"));
    std::vector<Line> lines;
    for (const auto& text : timing.lines()) {
        const auto match = pattern.match(text);
        EXPECT_TRUE(match.hasMatch()) << text.toStdString();
        lines.push_back({match.captured(1).toDouble(), match.captured(2)});
    }
    return lines;
}

// Drops the times, so tests that care only about which marks were made, and in what order, can
// compare plain lists.
QStringList labelsOf(const TransitionTiming& timing) {
    QStringList labels;
    for (const auto& line : linesOf(timing))
        labels.append(line.label);
    return labels;
}

// Matches by prefix so that a caller can leave out the measured times at the end of a label.
int count(const QStringList& labels, const QString& prefix) {
    return int(
        std::count_if(labels.begin(), labels.end(), [&](const QString& label) { return label.startsWith(prefix); }));
}

// Fields not set here, such as isMirrored and isActive, keep their DisplayInfo defaults; the
// refusal cases change them one at a time.
DisplayInfo display(quint32 identifier, QRectF bounds, bool isBuiltIn = false, bool isMain = false) {
    DisplayInfo info;
    info.identifier = identifier;
    info.bounds = bounds;
    info.isBuiltIn = isBuiltIn;
    info.isMain = isMain;
    return info;
}

// A laptop (built in, main) with one external display to its right.
std::vector<DisplayInfo> laptopWithExternal() {
    // The external screen starts at x = 1512, exactly where the built-in one ends, so the two
    // touch without overlapping.
    return {display(builtIn, QRectF(0, 0, 1512, 982), true, true), display(external, QRectF(1512, 0, 1920, 1080))};
}

class TransitionMaskTest : public ::testing::Test {
protected:
    // The displays must be set before the first show, because show checks the target against this
    // list.
    TransitionMaskTest() { desktop.displayServer().setDisplays(laptopWithExternal()); }

    // Reserves the mask with `lifetime`, counting removal callbacks.
    std::optional<QUuid> reserve(TransitionMaskLifetime lifetime = TransitionMaskLifetime::ms850) {
        // A refused reservation gives nullopt. The callback runs only when a panel is really taken
        // down, so the size of removals counts panels removed, not reservations ended.
        return mask.begin(timing, lifetime, [this](Instant at) { removals.push_back(at); });
    }

    // The surface keeps closed panels in its list, so a non-empty list does not mean that a mask
    // is up.
    bool panelShown() {
        const auto& panels = desktop.maskSurface().panels();
        return std::any_of(panels.begin(), panels.end(), [](const auto& panel) { return panel->shown; });
    }

    // Declared before mask, so it is built first and destroyed after it; the mask has its clock
    // and surface for its whole life.
    FakeDesktop desktop;
    std::shared_ptr<TransitionTiming> timing = std::make_shared<TransitionTiming>();
    TransitionMask mask;
    std::vector<Instant> removals;
};

// --- the independent deadline ---

class MaskDeadline : public TransitionMaskTest, public ::testing::WithParamInterface<TransitionMaskLifetime> {};

// Runs one mask through its full life for each lifetime, with nobody removing it early.
TEST_P(MaskDeadline, RemovesTheMaskAtItsLifetimeAndTellsTheTrace) {
    const int lifetime = milliseconds(GetParam());
    const auto token = reserve(GetParam());
    ASSERT_TRUE(token);
    mask.show(token, external, TransitionMaskPhase::activation);
    ASSERT_EQ(desktop.maskSurface().panels().size(), 1u);
    // Read again after the removal, which works because the surface keeps its closed panels.
    const auto& panel = *desktop.maskSurface().panels().front();
    EXPECT_TRUE(panel.shown);
    // The panel covers the whole external screen, in global coordinates.
    EXPECT_EQ(panel.frame, QRectF(1512, 0, 1920, 1080));
    EXPECT_EQ(mask.windowID(token), quint32(panel.number));

    // Stops one millisecond short, for example at 699 of 700 ms, to catch a mask that leaves
    // early.
    desktop.clock().advance(std::chrono::milliseconds(lifetime) - 1ms);
    EXPECT_TRUE(panel.shown) << "still up just before its lifetime";
    EXPECT_TRUE(removals.empty());
    desktop.clock().advance(1ms);

    const auto lines = linesOf(*timing);
    QStringList labels;
    for (const auto& line : lines)
        labels.append(line.label);
    // The first label comes from begin, the next two from show and the last three from the
    // deadline. Comparing the whole list also catches extra or repeated marks.
    EXPECT_EQ(labels,
              (QStringList{
                  QStringLiteral("Configured mask maximum lifetime · %1 ms").arg(lifetime),
                  QStringLiteral("Mask created · display 2 · window %1 · ZEDI activation and output selection")
                      .arg(panel.number),
                  QStringLiteral("Mask ordered · ") + orderedVisible,
                  QStringLiteral("Mask deadline callback · 0.0 ms after scheduled deadline"),
                  QStringLiteral("Mask before removal · ") + orderedVisible,
                  QStringLiteral("Mask removed · independent deadline · actual lifetime %1.0 ms · cleanup 0.0 ms")
                      .arg(lifetime),
              }));
    // Index 2 is the "Mask ordered" mark and index 3 the deadline callback, so the difference is
    // the time the panel was up.
    EXPECT_DOUBLE_EQ(lines[3].elapsed - lines[2].elapsed, lifetime);
    EXPECT_TRUE(panel.closed);
    ASSERT_TRUE(panel.shownAt && panel.closedAt);
    EXPECT_EQ(*panel.closedAt - *panel.shownAt, std::chrono::milliseconds(lifetime));
    ASSERT_EQ(removals.size(), 1u);
    // The callback receives the instant at which the panel closed.
    EXPECT_EQ(removals.front(), *panel.closedAt);
    EXPECT_FALSE(mask.windowID(token));
    // Running out must free the reservation as well as close the panel, or no later transition
    // could have a mask.
    EXPECT_TRUE(reserve()) << "the mask is free again";
}

INSTANTIATE_TEST_SUITE_P(Lifetimes, MaskDeadline, ::testing::ValuesIn(allTransitionMaskLifetimes),
                         [](const auto& info) { return caseName(info.param).toStdString(); });

// Replaces the wait with one that wakes 12.5 ms late. The 700 ms mask then lasts 712.5 ms, and the
// trace must report both the delay and the real lifetime.
TEST_F(TransitionMaskTest, ALateWakeUpIsMeasuredFromTheScheduledDeadline) {
    // The wait function gets an absolute instant, not a duration, so lateness is measured against
    // a fixed point.
    TransitionMask late(
        [](Instant deadline, CancellationToken token) { return sleepUntil(deadline + 12500us, token); });
    const auto token = late.begin(timing, TransitionMaskLifetime::ms700, {});
    late.show(token, external, TransitionMaskPhase::activation);
    desktop.clock().advance(1s);
    const auto labels = labelsOf(*timing);
    EXPECT_TRUE(labels.contains(QStringLiteral("Mask deadline callback · 12.5 ms after scheduled deadline")));
    EXPECT_TRUE(labels.contains(
        QStringLiteral("Mask removed · independent deadline · actual lifetime 712.5 ms · cleanup 0.0 ms")));
}

// The wait throws after 10 ms. The mask comes down at once instead of staying up with no deadline
// behind it, and the callback is reported at 10 − 700 = −690 ms.
TEST_F(TransitionMaskTest, AFailingWaitStillEndsTheMaskAtTheDeadlineTask) {
    TransitionMask failing([](Instant, CancellationToken) -> QCoro::Task<SleepResult> {
        co_await sleepFor(10ms);
        throw std::runtime_error("interrupted");
    });
    // An empty removal callback is allowed.
    const auto token = failing.begin(timing, TransitionMaskLifetime::ms700, {});
    failing.show(token, external, TransitionMaskPhase::activation);
    desktop.clock().advance(10ms);
    const auto labels = labelsOf(*timing);
    EXPECT_TRUE(labels.contains(QStringLiteral("Mask deadline callback · -690.0 ms after scheduled deadline")));
    EXPECT_EQ(count(labels, QStringLiteral("Mask removed · independent deadline")), 1);
}

// Destroys the controller 100 ms into a 700 ms mask, then moves the clock to 1100 ms. The waiting
// task must neither keep the controller alive nor touch it after its destruction, so no callback
// mark may appear.
TEST_F(TransitionMaskTest, TheDeadlineHoldsTheControllerWeakly) {
    auto owned = std::make_unique<TransitionMask>();
    const auto token = owned->begin(timing, TransitionMaskLifetime::ms700, {});
    owned->show(token, external, TransitionMaskPhase::activation);
    desktop.clock().advance(100ms);
    owned.reset();
    desktop.clock().advance(1s);
    EXPECT_EQ(count(labelsOf(*timing), QStringLiteral("Mask deadline callback")), 0);
}

// --- one removal only ---

TEST_F(TransitionMaskTest, EarlyRemovalCancelsTheDeadlineSoNothingIsRemovedTwice) {
    // Uses the default 850 ms lifetime, so the removal at 300 ms comes well before the deadline.
    const auto token = reserve();
    mask.show(token, external, TransitionMaskPhase::activation);
    desktop.clock().advance(300ms);

    EXPECT_TRUE(mask.removeIfReady(token, true, true));
    // The first call gave up the mask, so the same token has nothing left to remove; the end and
    // cancel that follow must be just as quiet.
    EXPECT_FALSE(mask.removeIfReady(token, true, true));
    mask.end(token, QStringLiteral("handoff exited"));
    mask.cancel(QStringLiteral("receiver stopped"));
    desktop.clock().advance(2s);

    const auto labels = labelsOf(*timing);
    // Skips the three marks made by begin and show.
    EXPECT_EQ(labels.mid(3), (QStringList{
                                 QStringLiteral("Underlying exact ZEDI output ready · ZEDI foreground confirmed"),
                                 QStringLiteral("Mask before removal · ") + orderedVisible,
                                 QStringLiteral("Mask removed · underlying exact output ready · actual lifetime "
                                                "300.0 ms · cleanup 0.0 ms"),
                             }));
    EXPECT_EQ(removals.size(), 1u);
    EXPECT_EQ(desktop.maskSurface().panels().front()->closes, 1);
    // The deadline's sleep must be gone from the clock, not merely ignored when it wakes.
    EXPECT_EQ(desktop.clock().pendingWakeUps(), 0u);
}

struct ReadyCase {
    const char* name;
    bool outputReady;
    bool foregroundConfirmed;
};

// Removal needs both flags, so each row leaves at least one of them false.
class MaskNotReady : public TransitionMaskTest, public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(MaskNotReady, KeepsThePanel) {
    const auto token = reserve();
    mask.show(token, external, TransitionMaskPhase::activation);
    EXPECT_FALSE(mask.removeIfReady(token, GetParam().outputReady, GetParam().foregroundConfirmed));
    EXPECT_TRUE(panelShown());
    EXPECT_TRUE(mask.windowID(token));
    // Still just the marks from begin and show: a refused removal writes nothing.
    EXPECT_EQ(labelsOf(*timing).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Flags, MaskNotReady,
                         ::testing::Values(ReadyCase{"OutputNotReady", false, true},
                                           ReadyCase{"ForegroundNotConfirmed", true, false},
                                           ReadyCase{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both flags are true but nothing was shown. The call must answer false and leave the reservation
// held, so that its owner can still show the mask.
TEST_F(TransitionMaskTest, RemoveIfReadyWithoutAPanelChangesNothing) {
    const auto token = reserve();
    EXPECT_FALSE(mask.removeIfReady(token, true, true));
    EXPECT_EQ(labelsOf(*timing).size(), 1u);
    EXPECT_FALSE(reserve()) << "still reserved";
}

// --- tokens ---

TEST_F(TransitionMaskTest, AStaleTokenNeverTouchesANewerMask) {
    // Timeline: the first mask starts at 0 ms with 700 ms to live and ends at 100 ms; the second
    // starts there with 1500 ms, so it is due at 1600 ms.
    const auto first = reserve(TransitionMaskLifetime::ms700);
    mask.show(first, external, TransitionMaskPhase::activation);
    desktop.clock().advance(100ms);
    mask.end(first, QStringLiteral("handoff exited"));

    // A separate trace makes a mark written through the old token show up as an extra line.
    auto newer = std::make_shared<TransitionTiming>();
    const auto second = mask.begin(newer, TransitionMaskLifetime::ms1500, {});
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    mask.show(second, external, TransitionMaskPhase::activation);

    // From here every call that takes a token is tried with the old one, and none may affect the
    // second mask.
    mask.show(first, external, TransitionMaskPhase::activation);
    mask.observe(first);
    EXPECT_FALSE(mask.windowID(first));
    EXPECT_FALSE(mask.removeIfReady(first, true, true));
    mask.end(first, QStringLiteral("handoff exited"));
    // A caller whose begin was refused holds nullopt and may still call end with it.
    mask.end(std::nullopt, QStringLiteral("handoff exited"));
    desktop.clock().advance(1s); // past the first reservation's deadline

    EXPECT_TRUE(mask.windowID(second));
    EXPECT_TRUE(desktop.maskSurface().panels().back()->shown);
    EXPECT_EQ(desktop.maskSurface().panels().size(), 2u);
    EXPECT_EQ(labelsOf(*newer).size(), 3u) << "only the newer reservation's own marks";
    EXPECT_EQ(count(labelsOf(*timing), QStringLiteral("Mask removed · handoff exited")), 1);

    // Brings the clock from 1100 to 1600 ms, the second mask's own deadline.
    desktop.clock().advance(500ms);
    EXPECT_EQ(
        count(labelsOf(*newer), QStringLiteral("Mask removed · independent deadline · actual lifetime 1500.0 ms")), 1);
}

// The refusal is written to the trace of the caller that was turned away; the holder's trace stays
// as it was.
TEST_F(TransitionMaskTest, ASecondReservationIsRefusedWhileOneIsHeld) {
    const auto first = reserve();
    auto other = std::make_shared<TransitionTiming>();
    EXPECT_FALSE(mask.begin(other, TransitionMaskLifetime::ms700, {}));
    EXPECT_EQ(labelsOf(*other), QStringList{QStringLiteral("Mask unavailable · another transition owns the mask")});
    EXPECT_EQ(labelsOf(*timing).size(), 1u);
    mask.show(first, external, TransitionMaskPhase::activation);
    EXPECT_TRUE(mask.windowID(first)) << "the holder keeps its reservation";
}

// A show that fails uses up the reservation's single attempt. The second call, though its display
// is fine, adds neither a panel nor a mark.
TEST_F(TransitionMaskTest, ShowsOncePerReservationEvenAfterAFailedShow) {
    const auto token = reserve();
    mask.show(token, 77, TransitionMaskPhase::activation); // no such display
    mask.show(token, external, TransitionMaskPhase::activation);
    EXPECT_EQ(labelsOf(*timing).mid(1), QStringList{skipped});
    EXPECT_TRUE(desktop.maskSurface().panels().empty());

    mask.end(token, QStringLiteral("handoff exited"));
    // A new reservation brings a new attempt, even on the same trace.
    const auto next = reserve();
    mask.show(next, external, TransitionMaskPhase::stop);
    // Ignored because this reservation already has its panel; the label keeps the phase of the
    // first call.
    mask.show(next, external, TransitionMaskPhase::recovery);
    EXPECT_EQ(desktop.maskSurface().panels().size(), 1u);
    EXPECT_TRUE(labelsOf(*timing).last().startsWith(QStringLiteral("Mask ordered · ")));
    EXPECT_EQ(count(labelsOf(*timing), QStringLiteral("Mask created · display 2 · window 9000 · Presentation Stop")),
              1);
}

// Unlike a failed show, a call that arrives already cancelled does not use up the attempt.
TEST_F(TransitionMaskTest, ACancelledCallerShowsNothingAndKeepsTheShowForLater) {
    const auto token = reserve();
    CancellationToken cancelled;
    cancelled.cancel();
    mask.show(token, external, TransitionMaskPhase::activation, cancelled);
    EXPECT_TRUE(desktop.maskSurface().panels().empty());
    mask.show(token, external, TransitionMaskPhase::activation);
    EXPECT_TRUE(panelShown());
}

// --- cancel ---

TEST_F(TransitionMaskTest, CancelWithoutASurfaceFreesTheReservationSilently) {
    // No panel is shown here, so cancel has nothing to take down: it writes no mark and does not
    // run the removal callback.
    const auto token = reserve();
    mask.cancel(QStringLiteral("receiver stopped"));
    // Goes far beyond the 850 ms lifetime to show that no deadline is left running.
    desktop.clock().advance(5s);
    EXPECT_EQ(labelsOf(*timing).size(), 1u) << "only the reservation's own mark";
    EXPECT_TRUE(removals.empty());

    mask.show(token, external, TransitionMaskPhase::activation);
    EXPECT_TRUE(desktop.maskSurface().panels().empty()) << "the old token was cleared";

    auto next = std::make_shared<TransitionTiming>();
    // Succeeds only because the cancel above freed the reservation.
    EXPECT_TRUE(mask.begin(next, TransitionMaskLifetime::ms700, {}));
    mask.cancel(QStringLiteral("Quorvel is quitting"));
    mask.cancel(QStringLiteral("application terminating")); // with nothing held at all
    EXPECT_EQ(labelsOf(*next).size(), 1u);
}

// Cancelling a shown mask closes the panel, runs the callback and writes the reason into the
// removal mark. After that the old token and the old deadline must add nothing to the trace.
TEST_F(TransitionMaskTest, CancelTakesAShownMaskDownAndForgetsTheTrace) {
    const auto token = reserve();
    mask.show(token, external, TransitionMaskPhase::activation);
    desktop.clock().advance(40ms);
    mask.cancel(QStringLiteral("handoff policy relinquished"));
    EXPECT_EQ(labelsOf(*timing).last(),
              QStringLiteral("Mask removed · handoff policy relinquished · actual lifetime 40.0 ms · cleanup 0.0 ms"));
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(removals.size(), 1u);
    // Taken after the cancel, so both the late observe and the passing of the 700 ms or longer
    // lifetime are measured against it.
    const auto marks = labelsOf(*timing).size();
    mask.observe(token);
    desktop.clock().advance(2s);
    EXPECT_EQ(labelsOf(*timing).size(), marks);
}

// The callback calls begin on the same mask while the removal is still under way. The reservation
// must therefore be released before the callback runs; otherwise this begin would be refused and
// again would stay empty.
TEST_F(TransitionMaskTest, ARemovalCallbackThatReservesAgainFindsTheMaskFree) {
    std::optional<QUuid> again;
    const auto token = mask.begin(timing, TransitionMaskLifetime::ms700, [&](Instant) {
        again = mask.begin(std::make_shared<TransitionTiming>(), TransitionMaskLifetime::ms700, {});
    });
    mask.show(token, external, TransitionMaskPhase::activation);
    mask.cancel(QStringLiteral("handoff failed"));
    EXPECT_TRUE(again);
}

// --- observation ---

TEST_F(TransitionMaskTest, ObservationReportsThePanelsState) {
    const auto token = reserve();
    mask.observe(token); // no panel yet: nothing
    mask.show(token, external, TransitionMaskPhase::activation);
    // Changes only what the surface reports; the panel stays ordered and exposed.
    desktop.maskSurface().setOnCurrentDesktop(false);
    mask.observe(token);
    EXPECT_EQ(labelsOf(*timing).last(),
              QStringLiteral("Mask observation · ordered=true · on the current desktop=false · exposed=true"));
    // Reservation, created, ordered and one observation: the observe before show left no mark.
    EXPECT_EQ(labelsOf(*timing).size(), 4u);

    const auto windows = desktop.displayServer().windowList();
    ASSERT_TRUE(windows && !windows->empty());
    // The number from windowID is the one the window list uses, so other code can find the mask
    // there.
    EXPECT_EQ(windows->front().number, *mask.windowID(token)) << "the shown mask is listed in front";
    EXPECT_EQ(windows->front().ownerProcessIdentifier, getpid());
}

// --- where a panel may be made ---

struct Arrangement {
    const char* name;
    std::vector<DisplayInfo> displays;
    // Last in the struct so that rows aiming at the external screen can leave it out.
    quint32 target = external;
};

class MaskRefusal : public TransitionMaskTest, public ::testing::WithParamInterface<Arrangement> {};

// Here the display itself is refused, so no panel may be created at all, not even one that is
// closed again.
TEST_P(MaskRefusal, SkipsTheMask) {
    desktop.displayServer().setDisplays(GetParam().displays);
    const auto token = reserve();
    mask.show(token, GetParam().target, TransitionMaskPhase::activation);
    EXPECT_EQ(labelsOf(*timing).mid(1), QStringList{skipped});
    EXPECT_FALSE(mask.windowID(token));
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(desktop.maskSurface().panels().empty());
}

// Index 1 is the external screen in laptopWithExternal, so the order of that list matters here.
std::vector<DisplayInfo> withExternal(const std::function<void(DisplayInfo&)>& change) {
    auto displays = laptopWithExternal();
    change(displays[1]);
    return displays;
}

// Each row breaks one condition. OverlappingScreen moves the external screen to x = 1000, which is
// 512 units into the built-in one. ThirdScreenOverlapping puts a screen at (2000, 500), inside the
// external one. NoBuiltInScreen keeps an acceptable target but has no built-in screen beside it.
INSTANTIATE_TEST_SUITE_P(
    Displays, MaskRefusal,
    ::testing::Values(
        Arrangement{"MainDisplay", laptopWithExternal(), builtIn},
        Arrangement{"BuiltInDisplay",
                    {display(builtIn, QRectF(0, 0, 1512, 982), true, true),
                     display(external, QRectF(1512, 0, 1920, 1080), true)}},
        Arrangement{"MainExternalDisplay", withExternal([](DisplayInfo& d) { d.isMain = true; })},
        Arrangement{"MirroredDisplay", withExternal([](DisplayInfo& d) { d.isMirrored = true; })},
        Arrangement{"InactiveDisplay", withExternal([](DisplayInfo& d) { d.isActive = false; })},
        Arrangement{"UnknownDisplay", laptopWithExternal(), 77},
        Arrangement{
            "NoBuiltInScreen",
            {display(3, QRectF(0, 0, 2560, 1440), false, true), display(external, QRectF(2560, 0, 1920, 1080))}},
        Arrangement{"OverlappingScreen", withExternal([](DisplayInfo& d) { d.bounds = QRectF(1000, 0, 1920, 1080); })},
        Arrangement{"ThirdScreenOverlapping",
                    {display(builtIn, QRectF(0, 0, 1512, 982), true, true),
                     display(external, QRectF(1512, 0, 1920, 1080)), display(5, QRectF(2000, 500, 1280, 720))}},
        Arrangement{"NoDisplays", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Guards the overlap check against being too strict. The third screen starts at y = 1080, where
// the external one ends, and the built-in one ends at x = 1512, where both others start. Shared
// edges must not count as overlap.
TEST_F(TransitionMaskTest, TouchingScreensDoNotOverlap) {
    desktop.displayServer().setDisplays(std::vector<DisplayInfo>{display(builtIn, QRectF(0, 0, 1512, 982), true, true),
                                                                 display(external, QRectF(1512, 0, 1920, 1080)),
                                                                 display(4, QRectF(1512, 1080, 800, 600))});
    const auto token = reserve();
    mask.show(token, external, TransitionMaskPhase::activation);
    EXPECT_TRUE(mask.windowID(token));
}

// Here the displays are fine and the fault lies in the panel or in the window list it is checked
// against.
struct PanelFault {
    const char* name;
    std::function<void(FakeDesktop&)> arrange;
};

class MaskPanelRefusal : public TransitionMaskTest, public ::testing::WithParamInterface<PanelFault> {};

// The checks run between making the panel and ordering it in, so a bad panel is closed with zero
// shows and never appears on screen. With NoPanel the list is empty and the loop has nothing to
// check.
TEST_P(MaskPanelRefusal, ClosesThePanelAndSkipsTheMask) {
    GetParam().arrange(desktop);
    const auto token = reserve();
    mask.show(token, external, TransitionMaskPhase::activation);
    EXPECT_EQ(labelsOf(*timing).mid(1), QStringList{skipped});
    EXPECT_FALSE(mask.windowID(token));
    for (const auto& panel : desktop.maskSurface().panels()) {
        EXPECT_EQ(panel->shows, 0);
        EXPECT_TRUE(panel->closed);
    }
    EXPECT_EQ(desktop.clock().pendingWakeUps(), 0u) << "no deadline without a panel";
}

// FrameMismatch gives a panel that starts 25 units lower and is 25 shorter than the 1080 asked
// for, so it would leave a strip uncovered. ListUnreadable differs from NotListed: there is no
// window list at all, and that too counts as unverified.
INSTANTIATE_TEST_SUITE_P(
    Panels, MaskPanelRefusal,
    ::testing::Values(PanelFault{"NoPanel", [](FakeDesktop& d) { d.maskSurface().setAvailable(false); }},
                      PanelFault{
                          "FrameMismatch",
                          [](FakeDesktop& d) { d.maskSurface().setFrameOverride(QRectF(1512, 25, 1920, 1055)); }},
                      PanelFault{"NotListed", [](FakeDesktop& d) { d.maskSurface().setListed(false); }},
                      PanelFault{"ListUnreadable", [](FakeDesktop& d) { d.displayServer().setWindows(std::nullopt); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the window number by title ---

struct TitleCase {
    // Used as the gtest case suffix, so it has to be unique among the rows.
    const char* name;
    // nullopt stands for a list that could not be read, an empty vector for one that was read and
    // holds no windows.
    std::optional<std::vector<WindowInfo>> windows;
    std::optional<quint32> expected;
};

class GlobalWindowID : public TransitionMaskTest, public ::testing::WithParamInterface<TitleCase> {};

// The lookup is static and needs no reservation. It answers only when exactly one window of this
// process has the title; every doubtful list gives nullopt rather than a guess.
TEST_P(GlobalWindowID, FindsExactlyOneOwnWindowByTitle) {
    desktop.displayServer().setWindows(GetParam().windows);
    EXPECT_EQ(TransitionMask::globalWindowID(QStringLiteral("Quorvel audience mask A")), GetParam().expected);
}

// Number, process and title are what the rows vary; the other fields get neutral values.
WindowInfo window(quint64 number, pid_t pid, const char* title) {
    return WindowInfo{number, pid, 0, QRectF(), QString::fromUtf8(title), false};
}

// OnlyExactTitles uses a title that merely begins with the wanted one, so a prefix match would
// fail. NumberBeyond32Bits uses 1 << 33, whose low 32 bits are all zero: a plain cast to quint32
// would answer 0 instead of nullopt.
INSTANTIATE_TEST_SUITE_P(
    Titles, GlobalWindowID,
    ::testing::Values(
        TitleCase{"Unreadable", std::nullopt, std::nullopt},
        TitleCase{"Empty", std::vector<WindowInfo>{}, std::nullopt},
        TitleCase{"One",
                  std::vector<WindowInfo>{window(5, getpid(), "Other"), window(7, getpid(), "Quorvel audience mask A")},
                  7},
        TitleCase{"OtherProcess", std::vector<WindowInfo>{window(7, getpid() + 1, "Quorvel audience mask A")},
                  std::nullopt},
        TitleCase{"OnlyExactTitles", std::vector<WindowInfo>{window(7, getpid(), "Quorvel audience mask AB")},
                  std::nullopt},
        TitleCase{"Ambiguous",
                  std::vector<WindowInfo>{window(7, getpid(), "Quorvel audience mask A"),
                                          window(8, getpid(), "Quorvel audience mask A")},
                  std::nullopt},
        TitleCase{"NumberBeyond32Bits",
                  std::vector<WindowInfo>{window(quint64(1) << 33, getpid(), "Quorvel audience mask A")},
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Two panels for the same display must still get different titles, because globalWindowID gives up
// when a title occurs twice.
TEST_F(TransitionMaskTest, PanelTitlesAreUniqueAndNamed) {
    const auto first = TransitionMask::makePanel(external);
    const auto second = TransitionMask::makePanel(external);
    ASSERT_TRUE(first && second);
    const auto& panels = desktop.maskSurface().panels();
    ASSERT_EQ(panels.size(), 2u);
    // Expects the fixed prefix and then a UUID in upper case without braces, anchored at both ends
    // so that nothing may follow it.
    static const QRegularExpression title(
        QStringLiteral("^Quorvel audience mask [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(title.match(panels[0]->title).hasMatch()) << panels[0]->title.toStdString();
    EXPECT_NE(panels[0]->title, panels[1]->title);
    // The id handed back must be the window number the surface assigned to that same panel.
    EXPECT_EQ(first->id, panels[0]->number);
    EXPECT_EQ(second->id, panels[1]->number);
}

} // namespace
