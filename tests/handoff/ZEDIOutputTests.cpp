/*
 * Drives ZEDI output restoration against a fake desktop whose displays, window list, accessibility
 * elements and clock are arranged by hand. A test sets up that desktop, runs the code under test
 * as a task through runTask, and compares the answer, the performed actions, the timing labels and
 * the fake time that passed. What capture and rememberFullScreen store lives outside the fixture,
 * so it is cleared before and after a test, and a capture has to come before the steps that rely
 * on it. The tests go from geometry, menu marks and displays to capture, menu selection,
 * restoration, display observation and giving back full screen.
 */
#include "Handoff/ZEDIOutputRestoration.hpp"

#include "Handoff/ZEDIForeground.hpp"
#include "Platform/Sleep.hpp"
#include "Runtime/MainThread.hpp"
#include "support/CaseName.hpp"
#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace ZEDIOutputRestoration;

// The three displays stand side by side without a gap: the first external begins at x 1512, where
// the built-in ends, and the second at 1512 + 1920 = 3432. The seams matter to the centre cases
// further down.
const QRectF builtInRect(0, 0, 1512, 982);
const QRectF externalRect(1512, 0, 1920, 1080);
const QRectF secondExternalRect(3432, 0, 1920, 1080);
// Display 1 is the built-in one and display 2 the external one. Tests name these numbers in their
// expectations, for example 2 as the audience display.
const DisplayInfo builtIn{1, builtInRect, true, false, true, true};
const DisplayInfo external{2, externalRect, false, false, true, false};
const QString output = QStringLiteral("SOLOstudio PRO");

// Drops the first three fields of a timing line and keeps the rest, so that expectations do not
// depend on them. The section runs to the end of the line, so a label with a separator of its own,
// such as "Post-menu visibility check 1 · visible=false", stays whole.
QStringList labelsOf(const TransitionTiming& timing) {
    QStringList labels;
    for (const QString& line : timing.lines())
        labels.append(line.section(QStringLiteral(" · "), 3));
    return labels;
}

// ZEDI in front with its output window (number 10) filling the external display, above the built-in display.
class ZEDIOutputTest : public ::testing::Test {
protected:
    // The order counts: addWindow needs the process for its pid and the application element to
    // publish the window list, so ZEDI must be running before the output window is added.
    void SetUp() override {
        desktop.accessibility().setEnabled(true);
        desktop.displayServer().setDisplays(std::vector<DisplayInfo>{builtIn, external});
        zedi = desktop.applications().addRunning(ZEDIForeground::zediBundleIdentifier);
        desktop.applications().setFrontmost(zedi);
        application = desktop.accessibility().application(zedi->processIdentifier());
        outputWindow = addWindow(10, externalRect);
        // The capture is held outside the fixture, so a new fixture alone does not forget it.
        // Tests without a capture of their own, such as the menu path that cannot confirm, rely on
        // this.
        runTask(clear());
    }
    // Runs while the fake desktop still exists, since the members are destroyed after TearDown.
    void TearDown() override { runTask(clear()); }

    pid_t pid() const { return zedi->processIdentifier(); }

    // A ZEDI window listed among the application's windows (unless not `listed`) and on screen in the window list,
    // behind the others.
    FakeElementRef addWindow(quint64 number, const QRectF& frame, bool listed = true) {
        // The window exists twice: as an element on the accessibility bus, built here, and as an
        // entry in the window list, added at the end. Tests change one without the other to see
        // which source the code reads.
        auto window = std::make_shared<FakeElement>(pid(), AccessibilityRole::window, output);
        window->set(AccessibilityAttribute::position, frame.topLeft())
            .set(AccessibilityAttribute::size, frame.size())
            .set(AccessibilityAttribute::standardWindow, true);
        // The parameter hides the member of the same name here, so this asks about the bus list.
        // The window list is reached through addListed.
        if (listed)
            axWindows.push_back(window);
        publishWindows();
        addListed(WindowInfo{number, pid(), 0, frame, output, true});
        return window;
    }
    // Kept here, so that arranging the windows reads nothing from the window server on the main thread.
    void addListed(const WindowInfo& window, bool inFront = false) {
        // The list runs from front to back: a window inserted at the beginning covers the others.
        listed.insert(inFront ? listed.begin() : listed.end(), window);
        // The whole list is handed over again, so the order kept here replaces one that
        // bringToFront made on the display server. Add windows before such a change, not after it.
        desktop.displayServer().setWindows(listed);
    }
    void publishWindows() {
        // A change to axWindows shows on the bus only after this call. The vector is rebuilt
        // because the attribute holds general element references, not fake ones.
        application->set(AccessibilityAttribute::windows,
                         std::vector<AccessibilityElementRef>(axWindows.begin(), axWindows.end()));
    }
    // Keynote's window over the external display.
    void coverWithKeynote() {
        // Keynote is running but not made frontmost: its window covers the output while ZEDI stays
        // the application in front. The fallback needs exactly that, as it gives up when another
        // application is in front.
        keynote = desktop.applications().addRunning(ZEDIForeground::keynoteBundleIdentifier);
        addListed(WindowInfo{50, keynote->processIdentifier(), 0, externalRect, QStringLiteral("Keynote"), true}, true);
    }

    // ZEDI's Window menu with two output entries; answers the menu.
    FakeElementRef addWindowMenu(const QString& title = QStringLiteral("Window")) {
        auto menu = desktop.accessibility().menuBar(pid())->addMenu(title);
        windowMenuItem = desktop.accessibility().menuBar(pid())->children().back();
        return menu;
    }
    // Marks the first entry and leaves the second unmarked, the one pattern that leads to a press,
    // and answers the second. An empty mark makes the two entries alike, so that no choice can be
    // made.
    FakeElementRef addOutputEntries(const FakeElementRef& menu, const QString& firstMark = QStringLiteral("✓")) {
        menu->addItem(output)->set(AccessibilityAttribute::checkMark, firstMark);
        return menu->addItem(output);
    }

    // The qualified name is needed: inside the class, plain capture would find this method and not
    // the function under test.
    QString capture() { return runTask(ZEDIOutputRestoration::capture(pid())); }
    // No value means that the handoff may go ahead; otherwise the text is the reason it may not.
    std::optional<QString> prerequisites() { return runTask(experimentPrerequisiteFailure(pid())); }

    // Measured on the fake clock, which is why tests can compare waits exactly, as in 240ms or 6 *
    // 300ms.
    std::chrono::nanoseconds since(Instant start) { return desktop.clock().now() - start; }

    FakeDesktop desktop;
    FakeApplicationRef zedi;
    FakeApplicationRef keynote;
    FakeElementRef application;
    FakeElementRef outputWindow;
    FakeElementRef windowMenuItem;
    std::vector<FakeElementRef> axWindows;
    // The test's own copy of the window list, front to back. After editing it directly, hand it to
    // setWindows again.
    std::vector<WindowInfo> listed;
    // Shared with the tasks that write their marks into it. Marks from several calls in one test
    // add up, so a test that compares all labels makes one marking call or checks between calls.
    std::shared_ptr<TransitionTiming> timing = std::make_shared<TransitionTiming>();
};

// Geometry.

struct FillCase {
    QRectF window;
    bool fills;
};
class ZEDIOutputFill : public ::testing::TestWithParam<FillCase> {};

// The limit itself still counts. Moving the edges by exactly 8 gives x 1504 to 3440 and y 8 to
// 1072 and fills; a left edge off by 8.5 or a bottom edge off by 9 does not. A window of zero
// width fails because its right edge is at 1512, not 3432.
TEST_P(ZEDIOutputFill, EveryEdgeWithinEightPoints) {
    EXPECT_EQ(ZEDIOutputGeometry::fills(GetParam().window, externalRect), GetParam().fills);
    EXPECT_EQ(ZEDIOutputGeometry::fills(externalRect, GetParam().window), GetParam().fills); // symmetric
}

INSTANTIATE_TEST_SUITE_P(ZEDIOutput, ZEDIOutputFill,
                         ::testing::Values(FillCase{externalRect, true},
                                           FillCase{externalRect.adjusted(-8, 8, 8, -8), true},
                                           FillCase{externalRect.adjusted(8.5, 0, 0, 0), false},
                                           FillCase{externalRect.adjusted(0, 0, 0, 9), false},
                                           FillCase{QRectF(1512, 0, 0, 1080), false}, FillCase{builtInRect, false}),
                         [](const auto& info) {
                             // GoogleTest wants unique names of letters, digits and underscores.
                             // The index makes them unique, since several cases share an ending:
                             // the first is 0_Fills, the third 2_DoesNotFill.
                             return std::to_string(info.index) + (info.param.fills ? "_Fills" : "_DoesNotFill");
                         });

struct MarksCase {
    QStringList marks;
    // No value means that the marks do not settle which entry is the output, so nothing may be
    // pressed.
    std::optional<int> index;
};
class ZEDIOutputMarks : public ::testing::TestWithParam<MarksCase> {};

// Exactly two entries are needed, the first with a known tick and the second blank once spaces and
// line breaks are trimmed. So " ✓\n" above " " gives 1, while a third entry, a tick on the second
// or an unknown mark such as "x" gives no index.
TEST_P(ZEDIOutputMarks, OnlyTheUnmarkedSecondBelowAMarkedFirst) {
    EXPECT_EQ(ZEDIOutputMenu::outputIndex(GetParam().marks), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(ZEDIOutput, ZEDIOutputMarks,
                         ::testing::Values(MarksCase{{"✓", ""}, 1}, MarksCase{{"✔", ""}, 1}, MarksCase{{"√", ""}, 1},
                                           MarksCase{{" ✓\n", " "}, 1}, MarksCase{{"✓"}, std::nullopt},
                                           MarksCase{{"✓", "", ""}, std::nullopt}, MarksCase{{"", "✓"}, std::nullopt},
                                           MarksCase{{"✓", "✓"}, std::nullopt}, MarksCase{{"", ""}, std::nullopt},
                                           MarksCase{{"x", ""}, std::nullopt}),
                         [](const auto& info) {
                             return std::to_string(info.index) + (info.param.index
                                                                      ? "_Mark" + std::to_string(*info.param.index)
                                                                      : std::string("_NoMark"));
                         });

// Displays.

struct DisplayCase {
    const char* name;
    std::vector<DisplayInfo> displays;
    // The expected display numbers, in the order in which they are answered.
    std::vector<quint32> external;
};
// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ZEDIOutputDisplays : public ZEDIOutputTest, public ::testing::WithParamInterface<DisplayCase> {};

// A lone external display gives nothing, as there is no other display beside it. Mirrored and
// inactive displays do not count either, so a built-in display mirrored to an external one also
// gives an empty list.
TEST_P(ZEDIOutputDisplays, ExternalOnlyBesideAnotherActiveDisplay) {
    desktop.displayServer().setDisplays(GetParam().displays);
    std::vector<quint32> found;
    // externalDisplays is a plain function, so it is wrapped to run on the queue;
    // hasExternalDisplay is a task already.
    for (const auto& [identifier, rect] : runTask(onQueue([] { return externalDisplays(); })))
        found.push_back(identifier);
    EXPECT_EQ(found, GetParam().external);
    // The short question must agree with the list, or a caller could be told of an external
    // display that the list does not contain.
    EXPECT_EQ(runTask(hasExternalDisplay()), !GetParam().external.empty());
}

// Defaults to an active display that is not mirrored. The last flag is set for number 1 alone,
// which matches the builtIn and external constants above.
DisplayInfo display(quint32 id, QRectF rect, bool builtIn, bool mirrored = false, bool active = true) {
    return DisplayInfo{id, rect, builtIn, mirrored, active, id == 1};
}

INSTANTIATE_TEST_SUITE_P(
    ZEDIOutput, ZEDIOutputDisplays,
    ::testing::Values(
        DisplayCase{"OneExternalAlone", {display(2, externalRect, false)}, {}},
        DisplayCase{"OneBuiltIn", {builtIn}, {}},
        DisplayCase{"MirroredPair", {display(2, externalRect, false, true), display(3, externalRect, false, true)}, {}},
        DisplayCase{"BuiltInAndExternal", {builtIn, external}, {2}},
        DisplayCase{"BuiltInAndInactiveExternal", {builtIn, display(2, externalRect, false, false, false)}, {}},
        DisplayCase{"BuiltInMirroredToExternal",
                    {display(1, builtInRect, true, true), display(2, builtInRect, false, true)},
                    {}},
        DisplayCase{"BuiltInAndTwoExternals", {builtIn, external, display(3, secondExternalRect, false)}, {2, 3}}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

// Capture at Keynote Start.

class ZEDIOutputCapture;
// The fixture is declared ahead because the arranging function takes a reference to it, while the
// fixture itself needs this struct as its parameter type.
struct CaptureCase {
    const char* name;
    std::function<void(ZEDIOutputCapture&)> arrange;
    QString message;
    std::optional<QString> prerequisites; // afterwards
};
// The arranging functions are free lambdas and cannot reach protected members, so the using
// declarations make public the ones they touch.
class ZEDIOutputCapture : public ZEDIOutputTest, public ::testing::WithParamInterface<CaptureCase> {
public:
    using ZEDIOutputTest::addListed;
    using ZEDIOutputTest::addWindow;
    using ZEDIOutputTest::application;
    using ZEDIOutputTest::axWindows;
    using ZEDIOutputTest::desktop;
    using ZEDIOutputTest::listed;
    using ZEDIOutputTest::outputWindow;
    using ZEDIOutputTest::publishWindows;
    using ZEDIOutputTest::zedi;
};

TEST_P(ZEDIOutputCapture, GivesItsMessage) {
    // An earlier capture never survives a later one that fails.
    ASSERT_EQ(capture(), QStringLiteral("Remembered the fullscreen window on the external display."));
    // Runs after a capture that succeeded, so a case that fails starts with something remembered.
    // Where the prerequisites then say that nothing was captured, the failing capture must have
    // dropped the earlier one.
    GetParam().arrange(*this);
    EXPECT_EQ(capture(), GetParam().message);
    // The two answers can differ. A capture may succeed from the bus while the handoff is still
    // refused, because it also needs a window number from the desktop's list.
    EXPECT_EQ(prerequisites(), GetParam().prerequisites);
}

// The answer after a failed capture when the bus works and window places can be read. With the bus
// off or places unavailable, that reason is given instead.
const QString notCaptured = QStringLiteral("No ZEDI output was captured at Impress Start.");

INSTANTIATE_TEST_SUITE_P(
    ZEDIOutput, ZEDIOutputCapture,
    ::testing::Values(
        CaptureCase{"Remembered", [](ZEDIOutputCapture&) {},
                    QStringLiteral("Remembered the fullscreen window on the external display."), std::nullopt},
        CaptureCase{
            "BusOff", [](ZEDIOutputCapture& t) { t.desktop.accessibility().setEnabled(false); },
            QStringLiteral("The accessibility bus is off. Turn it on in Quorvel’s Settings, then restart ZEDI."),
            QStringLiteral("The accessibility bus is off.")},
        CaptureCase{
            "BusNotRunning",
            [](ZEDIOutputCapture& t) {
                // Both switches are off, and the answer names the missing bus, not the setting:
                // turning the setting on would not help while nothing is running.
                t.desktop.accessibility().setEnabled(false);
                t.desktop.accessibility().setAvailable(false);
            },
            QStringLiteral("ZEDI’s windows cannot be read: the accessibility bus (at-spi2-core) is not running."),
            QStringLiteral("The accessibility bus is not running.")},
        CaptureCase{"ExternalDisplayAlone",
                    [](ZEDIOutputCapture& t) { t.desktop.displayServer().setDisplays(std::vector{external}); },
                    QStringLiteral("No separate external display was detected."), notCaptured},
        CaptureCase{"WindowsUnreadable",
                    [](ZEDIOutputCapture& t) { t.application->set(AccessibilityAttribute::windows, {}); },
                    QStringLiteral("Quorvel could not inspect ZEDI’s windows."), notCaptured},
        CaptureCase{"TwentyFiveWindows",
                    [](ZEDIOutputCapture& t) {
                        // With the output window from SetUp this makes 25 windows. Capture then
                        // answers that it could not inspect them, although the output window is
                        // still among them and would match.
                        for (quint64 n = 0; n < 24; ++n)
                            t.addWindow(100 + n, builtInRect);
                    },
                    QStringLiteral("Quorvel could not inspect ZEDI’s windows."), notCaptured},
        CaptureCase{"SlowWindowList",
                    [](ZEDIOutputCapture& t) {
                        t.addWindow(11, builtInRect);
                        t.addWindow(12, builtInRect);
                        // The hook holds a request for 200 ms, so reading three windows takes
                        // longer than capture allows. It reports the timeout and does not decide
                        // from the windows read so far.
                        t.desktop.accessibility().setRequestHook([] { blockingSleepFor(200ms); });
                    },
                    QStringLiteral("ZEDI’s window list did not respond in time."), notCaptured},
        CaptureCase{"NoWindowTellsItsPlace",
                    [](ZEDIOutputCapture& t) {
                        // Takes the place away on the bus, and the next line does so for the
                        // window list, so neither source is left. The prerequisite text is then
                        // the desktop's own reason followed by a sentence about the output window:
                        // "No places here." comes first.
                        t.outputWindow->set(AccessibilityAttribute::position, {});
                        t.desktop.displayServer().setPlacesUnavailableReason(QStringLiteral("No places here."));
                    },
                    QStringLiteral("Quorvel could not read where ZEDI’s windows are on this desktop."),
                    QStringLiteral("No places here. Quorvel cannot check ZEDI’s output window here.")},
        // Wayland: the bus tells no window its place, sway's and KWin's window lists do.
        CaptureCase{"OnlyTheCompositorTellsPlaces",
                    [](ZEDIOutputCapture& t) { t.outputWindow->set(AccessibilityAttribute::position, {}); },
                    QStringLiteral("Remembered the fullscreen window on the external display."), std::nullopt},
        CaptureCase{"OnlyTheCompositorTellsPlacesOfTwoFullScreenWindows",
                    [](ZEDIOutputCapture& t) {
                        t.outputWindow->set(AccessibilityAttribute::position, {});
                        // The second window is in the window list alone. As the bus gives no place
                        // for the output, the list decides, and there two ZEDI windows fill the
                        // same display.
                        t.addListed(WindowInfo{11, t.zedi->processIdentifier(), 0, externalRect, output, true});
                    },
                    QStringLiteral("Several ZEDI windows fill external displays. Quorvel could not identify a single "
                                   "output window."),
                    notCaptured},
        CaptureCase{"OnlyTheCompositorTellsPlacesOfAHiddenOutput",
                    [](ZEDIOutputCapture& t) {
                        t.outputWindow->set(AccessibilityAttribute::position, {});
                        // The output is the first entry because SetUp added it before anything
                        // else. The edit is made in the test's copy and takes effect with
                        // setWindows.
                        t.listed.front().isOnScreen = false;
                        t.desktop.displayServer().setWindows(t.listed);
                    },
                    QStringLiteral("No fullscreen ZEDI output was found. Make the output fullscreen on the external "
                                   "display before Impress Start."),
                    notCaptured},
        CaptureCase{"OnlyAMinimisedWindowFills",
                    [](ZEDIOutputCapture& t) { t.outputWindow->set(AccessibilityAttribute::minimized, true); },
                    QStringLiteral("No fullscreen ZEDI output was found. Make the output fullscreen on the external "
                                   "display before Impress Start."),
                    notCaptured},
        CaptureCase{"OneWindowOnEachOfTwoExternals",
                    [](ZEDIOutputCapture& t) {
                        t.desktop.displayServer().setDisplays(
                            std::vector{builtIn, external, display(3, secondExternalRect, false)});
                        // Each external display has just one filling window, but the count goes
                        // across all external displays, so the result is still ambiguous.
                        t.addWindow(11, secondExternalRect);
                    },
                    QStringLiteral("Several ZEDI windows fill external displays. Quorvel could not identify a single "
                                   "output window."),
                    notCaptured},
        CaptureCase{"FocusedWindowNotListed",
                    [](ZEDIOutputCapture& t) {
                        // The window list on the bus is empty but readable, and the output is
                        // reachable only as the active window. Capture must look there as well, or
                        // it would find no output.
                        t.axWindows.clear();
                        t.publishWindows();
                        t.application->set(AccessibilityAttribute::activeWindow,
                                           AccessibilityElementRef(t.outputWindow));
                    },
                    QStringLiteral("Remembered the fullscreen window on the external display."), std::nullopt},
        CaptureCase{"TwoOnScreenWindowsOfTheOutputsSize",
                    [](ZEDIOutputCapture& t) {
                        // This window is not on the bus, so capture sees a single output there.
                        // Matching it to a window number fails, since numbers 10 and 11 have the
                        // same process and frame.
                        t.addListed(WindowInfo{11, t.zedi->processIdentifier(), 0, externalRect, {}, true});
                    },
                    QStringLiteral("Remembered the fullscreen window on the external display."),
                    QStringLiteral("The captured ZEDI output has no unambiguous window ID.")},
        // A desktop that names windows but not where they are: the refusal says so, not that the ID is ambiguous.
        CaptureCase{"WindowPlacesUnknown",
                    [](ZEDIOutputCapture& t) {
                        t.desktop.displayServer().setPlacesUnavailableReason(QStringLiteral("No places here."));
                        // The list still names window 10 but with an empty frame. The bus gives
                        // the place, so capture succeeds, and the later check is what refuses.
                        t.desktop.displayServer().setWindows(
                            std::vector{WindowInfo{10, t.zedi->processIdentifier(), 0, {}, output, true}});
                    },
                    QStringLiteral("Remembered the fullscreen window on the external display."),
                    QStringLiteral("No places here. Quorvel cannot check ZEDI’s output window here.")}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return info.param.name; });

// Captured from the compositor's list (the bus tells no frames): the handoff's checks read that list too. The
// control window counts while it is the front one on the built-in display.
TEST_F(ZEDIOutputTest, ACaptureFromTheCompositorsListIsCheckedThere) {
    outputWindow->set(AccessibilityAttribute::position, {});
    // The centre is 156 + 600 = 756 and 141 + 350 = 491, the middle of the 1512 by 982 built-in
    // display. No active window is set on the bus, so the window has to be recognised from the
    // list.
    addListed(WindowInfo{11, pid(), 0, QRectF(156, 141, 1200, 700), output, true});
    ASSERT_EQ(capture(), QStringLiteral("Remembered the fullscreen window on the external display."));
    EXPECT_EQ(prerequisites(), std::nullopt);
    EXPECT_EQ(runTask(experimentAudienceDisplay()), 2u);
    EXPECT_TRUE(runTask(experimentWindowVisibility(std::nullopt)).output);
    EXPECT_TRUE(runTask(experimentControlWindow(pid(), false)));
    // The output is already visible, so restoration succeeds without a Window menu to press.
    EXPECT_EQ(runTask(restore(timing)),
              (Restoration{QStringLiteral("The remembered output window is visible on the external display."), true}));

    // Keynote's window goes to the front of the external display, which hides the output without
    // touching the control window.
    coverWithKeynote();
    EXPECT_FALSE(runTask(experimentWindowVisibility(std::nullopt)).output);
    const auto other = desktop.applications().addRunning(QStringLiteral("org.example.Other"));
    // Now the built-in display has a foreign window in front as well, so ZEDI's control window no
    // longer counts there.
    addListed(WindowInfo{60, other->processIdentifier(), 0, builtInRect, QStringLiteral("Other"), true}, true);
    EXPECT_FALSE(runTask(experimentControlWindow(pid(), false)));
}

TEST_F(ZEDIOutputTest, CaptureNeedsAProcessAndSetsTheMessagingTimeout) {
    // Without a process there is nothing to inspect, and the refusal has its own message. The
    // calls below go on with a proper capture.
    EXPECT_EQ(runTask(ZEDIOutputRestoration::capture(std::nullopt)),
              QStringLiteral("Quorvel could not identify a running SOLOstudio PRO process for capture."));
    capture();
    EXPECT_EQ(desktop.accessibility().messagingTimeout(), 200ms);
    // A capture belongs to the process it was made for. Another number stands for a restarted
    // ZEDI, whose windows would be different ones.
    EXPECT_EQ(runTask(experimentPrerequisiteFailure(pid() + 1)),
              QStringLiteral("The capture belongs to a different ZEDI process."));
    EXPECT_EQ(runTask(experimentAudienceDisplay()), 2u);

    // Display 2 is replaced by display 3. An external display is still there, but the capture is
    // tied to the number, so another one does not stand in for it.
    desktop.displayServer().setDisplays(std::vector{builtIn, display(3, secondExternalRect, false)});
    EXPECT_EQ(prerequisites(), QStringLiteral("The captured external display is unavailable."));
}

// The mask is a window of this test's own process lying over the output. Given its number, the
// check looks past it and finds the output visible; without the number, the mask counts as a
// cover, and the two further answers have no value.
TEST_F(ZEDIOutputTest, VisibilityLeavesThisProgramsMaskOut) {
    capture();
    const quint64 mask = 900;
    addListed(WindowInfo{mask, getpid(), 1000, externalRect, QStringLiteral("mask"), true}, true);
    EXPECT_EQ(runTask(experimentWindowVisibility(mask)), (Visibility{true, true, true}));
    EXPECT_EQ(runTask(experimentWindowVisibility(std::nullopt)), (Visibility{false, std::nullopt, std::nullopt}));

    // Keynote goes in front of both mask and output. Leaving out the mask must not hide a real
    // cover, so the output is reported as not visible.
    coverWithKeynote();
    EXPECT_EQ(runTask(experimentWindowVisibility(mask)), (Visibility{false, false, true}));
}

TEST_F(ZEDIOutputTest, ControlWindowIsZEDIsStandardWindowCentredOnTheBuiltInDisplay) {
    const QRectF controlFrame(100, 100, 1200, 700);
    // The centre is at x 700, y 450 on the built-in display, which makes this window the
    // candidate; the output window lies on the external one.
    const auto control = addWindow(20, controlFrame);
    capture();
    EXPECT_FALSE(runTask(experimentControlWindow(pid(), false))); // not focused yet

    application->set(AccessibilityAttribute::activeWindow, AccessibilityElementRef(control));
    EXPECT_TRUE(runTask(experimentControlWindow(pid(), false)));

    // With another application in front nothing is looked at, let alone raised.
    application->set(AccessibilityAttribute::activeWindow, {});
    // The second argument below allows raising, so an empty action list shows that the front check
    // comes before it and that another application is not disturbed.
    desktop.applications().setFrontmost(desktop.applications().addRunning(QStringLiteral("org.example.other")));
    EXPECT_FALSE(runTask(experimentControlWindow(pid(), true)));
    EXPECT_TRUE(desktop.accessibility().performedActions().isEmpty());

    // ZEDI in front: the one candidate is raised, and the answer waits for the next check.
    desktop.applications().setFrontmost(zedi);
    // The answer is false even though the raise is performed: a raise is a request, and only a
    // later check can tell whether the window came forward.
    EXPECT_FALSE(runTask(experimentControlWindow(pid(), true)));
    EXPECT_EQ(desktop.accessibility().performedActions(), QStringList{QStringLiteral("raise:SOLOstudio PRO")});

    // Two candidates: ambiguous, nothing raised.
    addWindow(21, controlFrame.adjusted(20, 20, -20, -20));
    // The new window runs from 120, 120 with a size of 1160 by 660, so its centre is again 700,
    // 450. Both windows qualify, and the code must not pick one.
    EXPECT_FALSE(runTask(experimentControlWindow(pid(), true)));
    // Still the single raise from before, as the recorded actions add up over the test.
    EXPECT_EQ(desktop.accessibility().performedActions().size(), 1);
}

struct CentreCase {
    const char* name;
    // The centre decides, with the left and top edges included and the right and bottom ones not.
    // A frame at x -500, 1000 wide, has its centre at 0 and counts; one at 1012 has it at 1512,
    // which belongs to the external display. Likewise y 0 counts and y 632 + 350 = 982 does not.
    QRectF frame;
    bool control;
};
class ZEDIOutputControlCentre : public ZEDIOutputTest, public ::testing::WithParamInterface<CentreCase> {};

TEST_P(ZEDIOutputControlCentre, CountsOnlyACentreOnTheBuiltInDisplay) {
    const auto control = addWindow(20, GetParam().frame);
    capture();
    // Makes the window the active one, so that a false answer comes from its centre and not from
    // missing focus.
    application->set(AccessibilityAttribute::activeWindow, AccessibilityElementRef(control));
    EXPECT_EQ(runTask(experimentControlWindow(pid(), false)), GetParam().control);
}

// The built-in display spans x 0 to 1512 and y 0 to 982; the external display starts at x 1512.
INSTANTIATE_TEST_SUITE_P(ZEDIOutput, ZEDIOutputControlCentre,
                         ::testing::Values(CentreCase{"Inside", QRectF(100, 100, 1200, 700), true},
                                           CentreCase{"OnTheLeftEdge", QRectF(-500, 100, 1000, 700), true},
                                           CentreCase{"OnTheTopEdge", QRectF(100, -350, 1000, 700), true},
                                           CentreCase{"OnTheSeamWithTheExternal", QRectF(1012, 100, 1000, 700), false},
                                           CentreCase{"OnTheBottomEdge", QRectF(100, 632, 1000, 700), false}),
                         [](const ::testing::TestParamInfo<CentreCase>& info) { return info.param.name; });

// The Window menu selection.

class ZEDIOutputMenuSelection;
// The list of actions is as important as the result: it shows that a refused selection presses no
// entry, and that an opened menu is cancelled again.
struct MenuCase {
    const char* name;
    std::function<FakeElementRef(ZEDIOutputMenuSelection&)> arrange; // answers the entry that should be pressed, if any
    bool selected;
    QStringList actions; // every action performed after the Window menu opened
};
class ZEDIOutputMenuSelection : public ZEDIOutputTest, public ::testing::WithParamInterface<MenuCase> {
public:
    using ZEDIOutputTest::addOutputEntries;
    using ZEDIOutputTest::addWindowMenu;
    using ZEDIOutputTest::desktop;
};

TEST_P(ZEDIOutputMenuSelection, PressesOnlyTheUnmarkedSecondEntry) {
    GetParam().arrange(*this);
    // The raw pointer is enough, because runTask returns when the task is done and the fixture
    // holds the timing until then.
    EXPECT_EQ(runTask(onQueue([this] { return selectOutputFromMenu(timing.get()); })), GetParam().selected);
    auto actions = desktop.accessibility().performedActions();
    // The press that opens the Window menu.
    if (!actions.isEmpty() &&
        (actions.first() == QStringLiteral("press:Window") || actions.first() == QStringLiteral("press:Vindu")))
        actions.removeFirst();
    EXPECT_EQ(actions, GetParam().actions);
}

// An action is recorded as its name, a colon and the element's title. A cancel goes to the menu,
// which has no title, so nothing follows the colon.
const QString pressOutput = QStringLiteral("press:SOLOstudio PRO");
const QString cancelMenu = QStringLiteral("cancel:");

INSTANTIATE_TEST_SUITE_P(
    ZEDIOutput, ZEDIOutputMenuSelection,
    ::testing::Values(MenuCase{"CheckMark",
                               [](ZEDIOutputMenuSelection& t) { return t.addOutputEntries(t.addWindowMenu()); },
                               true,
                               {pressOutput}},
                      MenuCase{"Vindu",
                               [](ZEDIOutputMenuSelection& t) {
                                   // Vindu is the Norwegian menu title and is accepted like
                                   // Window. The heavier tick on the entry is accepted too.
                                   return t.addOutputEntries(t.addWindowMenu(QStringLiteral("Vindu")),
                                                             QStringLiteral("✔"));
                               },
                               true,
                               {pressOutput}},
                      MenuCase{"RootMarkWithSpaces",
                               [](ZEDIOutputMenuSelection& t) {
                                   return t.addOutputEntries(t.addWindowMenu(), QStringLiteral(" √ "));
                               },
                               true,
                               {pressOutput}},
                      MenuCase{"TitlesDifferingInCaseAndSpace",
                               [](ZEDIOutputMenuSelection& t) {
                                   auto menu = t.addWindowMenu();
                                   // Entries are compared without regard to case and white space,
                                   // so both titles here count as the output's. The recorded press
                                   // still carries the raw title with its line break.
                                   menu->addItem(QStringLiteral("solostudio pro"))
                                       ->set(AccessibilityAttribute::checkMark, QStringLiteral("✓"));
                                   return menu->addItem(QStringLiteral("SOLOstudioPRO\n"));
                               },
                               true,
                               {QStringLiteral("press:SOLOstudioPRO\n")}},
                      MenuCase{"LowerCaseMenuTitle",
                               [](ZEDIOutputMenuSelection& t) {
                                   // The menu's own title, unlike the entries, must match in case.
                                   // Nothing is opened, so there is nothing to cancel.
                                   return t.addOutputEntries(t.addWindowMenu(QStringLiteral("window")));
                               },
                               false,
                               {}},
                      MenuCase{"TwoWindowMenus",
                               [](ZEDIOutputMenuSelection& t) {
                                   // Either menu alone would do. With two of the same title the
                                   // right one cannot be told, so neither is used and no cancel
                                   // follows.
                                   t.addOutputEntries(t.addWindowMenu());
                                   return t.addOutputEntries(t.addWindowMenu());
                               },
                               false,
                               {}},
                      MenuCase{"SecondTitleWithADigit",
                               [](ZEDIOutputMenuSelection& t) {
                                   auto menu = t.addWindowMenu();
                                   menu->addItem(output)->set(AccessibilityAttribute::checkMark, QStringLiteral("✓"));
                                   // A digit is not ignored as case and spaces are, so this is a
                                   // different title. One matching entry remains, which is too few
                                   // to decide, and the opened menu is closed by a cancel.
                                   return menu->addItem(QStringLiteral("SOLOstudio PRO 2"));
                               },
                               false,
                               {cancelMenu}},
                      MenuCase{"BothMarked",
                               [](ZEDIOutputMenuSelection& t) {
                                   auto second = t.addOutputEntries(t.addWindowMenu());
                                   // With a tick on both, neither entry is the unmarked one, so
                                   // pressing the second would be a guess.
                                   second->set(AccessibilityAttribute::checkMark, QStringLiteral("✓"));
                                   return second;
                               },
                               false,
                               {cancelMenu}},
                      MenuCase{"MoreThanFortyItems",
                               [](ZEDIOutputMenuSelection& t) {
                                   auto menu = t.addWindowMenu();
                                   // The 39 fillers and the two output entries make 41 items, one
                                   // above the forty that are accepted. The valid pair at the end
                                   // does not help.
                                   for (int i = 0; i < 39; ++i)
                                       menu->addItem(QStringLiteral("Item %1").arg(i));
                                   return t.addOutputEntries(menu);
                               },
                               false,
                               {cancelMenu}},
                      MenuCase{"PressCannotCompleteCountsAsDone",
                               [](ZEDIOutputMenuSelection& t) {
                                   auto second = t.addOutputEntries(t.addWindowMenu());
                                   // This status leaves open whether the press took effect, so the
                                   // selection counts as made. No cancel follows, as it might
                                   // interrupt a press that is still at work.
                                   second->setActionResult(AccessibilityAction::press,
                                                           AccessibilityStatus::cannotComplete);
                                   return second;
                               },
                               true,
                               {pressOutput}},
                      MenuCase{"PressFailed",
                               [](ZEDIOutputMenuSelection& t) {
                                   auto second = t.addOutputEntries(t.addWindowMenu());
                                   // Here the press has definitely failed: it shows in the record,
                                   // and the menu is cancelled so that it does not stay open over
                                   // the screen.
                                   second->setActionResult(AccessibilityAction::press,
                                                           AccessibilityStatus::invalidElement);
                                   return second;
                               },
                               false,
                               {pressOutput, cancelMenu}},
                      MenuCase{"DisabledEntry",
                               [](ZEDIOutputMenuSelection& t) {
                                   auto second = t.addOutputEntries(t.addWindowMenu());
                                   // The marks are right, but a disabled entry is not pressed at
                                   // all; the record holds just the cancel.
                                   second->setEnabled(false);
                                   return second;
                               },
                               false,
                               {cancelMenu}}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return info.param.name; });

TEST_F(ZEDIOutputTest, MenuSelectionPollsThreeTimesWithinTwoSeconds) {
    addOutputEntries(addWindowMenu(), QString()); // no mark: no decision
    const Instant start = desktop.clock().now();
    EXPECT_FALSE(runTask(onQueue([this] { return selectOutputFromMenu(timing.get()); })));
    // Three looks at the menu, 80 ms apart, give 240 ms. A menu that can be decided at the first
    // look costs a single 80 ms, as the restoration tests show.
    EXPECT_EQ(since(start), 240ms);
    EXPECT_EQ(labelsOf(*timing), QStringList{QStringLiteral("ZEDI Window menu opened")});
}

// Restoration after a Stop.

TEST_F(ZEDIOutputTest, MenuPathSeenAtTheSecondCheck) {
    capture();
    // Comes after the capture and hides the output, so restoration has something to do and the
    // first visibility check cannot succeed by itself.
    coverWithKeynote();
    auto target = addOutputEntries(addWindowMenu());
    // ZEDI brings its output forward 300 ms after the press.
    target->setActionEffect(AccessibilityAction::press, [this] {
        // The press runs off the main thread, so the scheduling is posted back to the main thread,
        // where the test otherwise works with the fake clock.
        postToMain([this] {
            desktop.clock().schedule(desktop.clock().now() + 300ms,
                                     [this] { desktop.displayServer().bringToFront(10); });
        });
    });
    const Instant start = desktop.clock().now();
    EXPECT_EQ(runTask(restore(timing)),
              (Restoration{QStringLiteral("Selected the second SOLOstudio PRO menu entry. The remembered output "
                                          "window is visible."),
                           true}));
    // The press comes at 80 ms and the output moves to the front at 380 ms. The check at 330 ms
    // therefore still fails, and the one at 580 ms succeeds.
    EXPECT_EQ(since(start), 80ms + 250ms + 250ms);
    EXPECT_EQ(labelsOf(*timing), (QStringList{"Output restoration started", "ZEDI Window menu opened",
                                              "Second ZEDI Window entry selected via Accessibility",
                                              "Output item press returned (success)", "Window menu request returned",
                                              "Post-menu visibility check 1 · visible=false",
                                              "Post-menu visibility check 2 · visible=true"}));
}

TEST_F(ZEDIOutputTest, MenuPathWithoutACaptureCannotConfirm) {
    // No capture precedes this, and SetUp has cleared any older one. The menu can be used without
    // a remembered window, but there is no window whose visibility could be checked.
    addOutputEntries(addWindowMenu());
    const Instant start = desktop.clock().now();
    EXPECT_EQ(runTask(restore(timing)),
              (Restoration{QStringLiteral("Selected the second SOLOstudio PRO menu entry. Quorvel could not "
                                          "independently confirm the external output is visible."),
                           false}));
    // All six checks are waited for: 80 + 1500 = 1580 ms. The result stays unverified although the
    // entry was pressed.
    EXPECT_EQ(since(start), 80ms + 6 * 250ms);
}

TEST_F(ZEDIOutputTest, FallbackRaisesOnTheFirstAndThirdAttemptsAndGivesUpAfterSeven) {
    capture();
    coverWithKeynote();
    // Makes the active attribute writable. The expected actions end with setting it, after the
    // second raise.
    outputWindow->setSettable(AccessibilityAttribute::active, true);
    const Instant start = desktop.clock().now();
    EXPECT_EQ(
        runTask(restore(timing)),
        (Restoration{QStringLiteral("The desktop did not confirm the remembered window was visible. Quorvel could "
                                    "not verify the two Window menu entries."),
                     false}));
    // Seven attempts have six waits between them, 1800 ms in all; there is no wait after the last.
    // The raise has no effect on this fake window, so Keynote stays on top throughout.
    EXPECT_EQ(since(start), 6 * 300ms);
    EXPECT_EQ(desktop.accessibility().performedActions(),
              (QStringList{"raise:SOLOstudio PRO", "raise:SOLOstudio PRO", "active:SOLOstudio PRO"}));
    const QStringList labels = labelsOf(*timing);
    // Stops the test when the count is wrong, as the indexing below would otherwise run past the
    // end. Nine is the start mark, the mark for the missing menu and seven checks.
    ASSERT_EQ(labels.size(), 9);
    EXPECT_EQ(labels[1], QStringLiteral("Window menu path unavailable; trying remembered-window fallback"));
    for (int n = 1; n <= 7; ++n)
        EXPECT_EQ(labels[n + 1], QStringLiteral("Remembered-window fallback check %1 · pending").arg(n));
}

TEST_F(ZEDIOutputTest, FallbackSeesTheRaisedWindow) {
    capture();
    coverWithKeynote();
    // The window comes forward during the raise itself. The first check is still pending, and the
    // second one, 300 ms later, reports it visible.
    outputWindow->setActionEffect(AccessibilityAction::raise, [this] { desktop.displayServer().bringToFront(10); });
    const Instant start = desktop.clock().now();
    EXPECT_EQ(runTask(restore(timing)),
              (Restoration{QStringLiteral("The remembered output window is visible on the external display."), true}));
    EXPECT_EQ(since(start), 300ms);
    EXPECT_EQ(labelsOf(*timing).last(), QStringLiteral("Remembered-window fallback check 2 · visible"));
}

class ZEDIOutputFallbackFailure;
// Conditions that waiting cannot mend, so the fallback must end with its message at the first
// attempt and not use up its seven.
struct FallbackFailure {
    const char* name;
    std::function<void(ZEDIOutputFallbackFailure&)> arrange;
    QString message;
};
class ZEDIOutputFallbackFailure : public ZEDIOutputTest, public ::testing::WithParamInterface<FallbackFailure> {
public:
    using ZEDIOutputTest::desktop;
    using ZEDIOutputTest::listed;
    using ZEDIOutputTest::outputWindow;
};

TEST_P(ZEDIOutputFallbackFailure, EndsAtTheFirstAttemptWithoutWaiting) {
    capture();
    GetParam().arrange(*this);
    const Instant start = desktop.clock().now();
    const auto result = runTask(restore(timing));
    EXPECT_EQ(result, (Restoration{GetParam().message, false}));
    // No fake time may pass. A retry would show here as 300 ms even if the message were the same.
    EXPECT_EQ(since(start), 0ms);
    EXPECT_EQ(
        labelsOf(*timing),
        (QStringList{"Output restoration started", "Window menu path unavailable; trying remembered-window fallback",
                     "Remembered-window fallback check 1 · failed(\"" + GetParam().message + "\")"}));
}

// The output is still at the front of the window list in these cases, so being visible is not
// enough: the front application, the capture, the display and the size are looked at as well. The
// halved size, 960 of 1920, is set on the bus alone, which shows that the frame is read there.
INSTANTIATE_TEST_SUITE_P(
    ZEDIOutput, ZEDIOutputFallbackFailure,
    ::testing::Values(
        FallbackFailure{"ZEDINotInFront",
                        [](ZEDIOutputFallbackFailure& t) {
                            // addRunning alone would leave ZEDI in front; setFrontmost is what
                            // brings about the refusal.
                            t.desktop.applications().setFrontmost(
                                t.desktop.applications().addRunning(QStringLiteral("org.example.other")));
                        },
                        QStringLiteral("ZEDI is no longer in front. Quorvel left the output window alone.")},
        FallbackFailure{"NothingCaptured", [](ZEDIOutputFallbackFailure&) { runTask(clear()); },
                        QStringLiteral("No output window was remembered. Use Quorvel’s Impress Start while the "
                                       "external output is visible.")},
        FallbackFailure{
            "DisplayGone",
            [](ZEDIOutputFallbackFailure& t) {
                // An external display remains, but with number 3 and at another place. The
                // remembered window is tied to display 2.
                t.desktop.displayServer().setDisplays(std::vector{builtIn, display(3, secondExternalRect, false)});
            },
            QStringLiteral("The original external display is unavailable.")},
        FallbackFailure{
            "WindowResizedToHalf",
            [](ZEDIOutputFallbackFailure& t) { t.outputWindow->set(AccessibilityAttribute::size, QSizeF(960, 1080)); },
            QStringLiteral("The remembered output window is no longer fullscreen on its original display.")}),
    [](const ::testing::TestParamInfo<FallbackFailure>& info) { return info.param.name; });

TEST_F(ZEDIOutputTest, RestorationNeedsTrustAndEndsAtOnceWhenCancelled) {
    capture();
    desktop.accessibility().setEnabled(false);
    EXPECT_EQ(runTask(restore(timing)),
              (Restoration{QStringLiteral("Quorvel could not restore the output window: the accessibility bus is off."),
                           false}));
    // The refusal comes before the first mark, so the timing does not show a restoration that did
    // not begin.
    EXPECT_TRUE(timing->lines().isEmpty());

    desktop.accessibility().setEnabled(true);
    coverWithKeynote();
    CancellationToken token;
    const Instant start = desktop.clock().now();
    // The lambda holds a copy of the token, and cancelling the copy reaches the restoration, since
    // copies share one state. It is scheduled before the task starts because runTask returns only
    // at the end.
    desktop.clock().schedule(start + 400ms, [token] { token.cancel(); });
    EXPECT_EQ(runTask(restore(timing, token)),
              (Restoration{QStringLiteral("Output window restoration was cancelled."), false}));
    // Attempts run at 0 and 300 ms, and the next would be at 600. Cancelling at 400 ends the wait
    // right there and does not hold out until the next attempt.
    EXPECT_EQ(since(start), 400ms); // in the wait after the second attempt
}

// Display observation during a Stop.

TEST_F(ZEDIOutputTest, ObservationWithoutACaptureMarksOnce) {
    // With no window to look for, the observation leaves one mark and returns, so a Stop is not
    // held up by it.
    runTask(observeDisplay(timing));
    EXPECT_EQ(labelsOf(*timing),
              QStringList{
                  QStringLiteral("Display sampling unavailable: no captured window ID on an active external display")});
}

TEST_F(ZEDIOutputTest, ObservationFollowsKeynoteComingAndGoing) {
    capture();
    coverWithKeynote();
    const Instant start = desktop.clock().now();
    // At 200 ms a window of another process covers Keynote, and at 400 ms the output covers both.
    // Each change leaves one mark, however many samples fall between, and seeing the output ends
    // the observation.
    desktop.clock().schedule(start + 200ms, [this] { desktop.displayServer().bringToFront(11); });
    desktop.clock().schedule(start + 400ms, [this] { desktop.displayServer().bringToFront(10); });
    // Added at the back before the clock moves, so Keynote is still on top at the first sample and
    // window 11 is there to be brought forward at 200 ms.
    addListed(WindowInfo{11, 999, 0, externalRect, QStringLiteral("other"), true});
    runTask(observeDisplay(timing));
    EXPECT_EQ(labelsOf(*timing),
              (QStringList{"Sampler saw a fullscreen-sized Impress window",
                           "Sampler no longer sees Impress as the top fullscreen-sized window",
                           "Sampler saw the captured ZEDI window at the front of the external display"}));
    // A sample at the very moment of a change may see the list just before it.
    EXPECT_GE(since(start), 400ms);
    // Leaves up to 50 ms for the sample that follows the last change.
    EXPECT_LE(since(start), 450ms);
}

TEST_F(ZEDIOutputTest, CancellingTheObservationEndsItWithoutAFurtherMark) {
    capture();
    coverWithKeynote();
    CancellationToken token;
    const Instant start = desktop.clock().now();
    // Keynote has been seen by then and nothing else changes, so the observation would go on
    // without the cancel. It ends within 30 ms and adds no mark about it.
    desktop.clock().schedule(start + 120ms, [token] { token.cancel(); });
    runTask(observeDisplay(timing, token));
    EXPECT_EQ(labelsOf(*timing), QStringList{QStringLiteral("Sampler saw a fullscreen-sized Impress window")});
    EXPECT_LE(since(start), 150ms);
}

// Goes through the capture, the checks, the menu path, the observation and a restoration with no
// application in front. A call added to the code under test needs a path through here to be
// covered.
TEST_F(ZEDIOutputTest, EveryPlatformCallRunsOffTheMainThread) {
    addOutputEntries(addWindowMenu());
    capture();
    runTask(experimentPrerequisiteFailure(pid()));
    runTask(experimentWindowVisibility(1));
    runTask(experimentControlWindow(pid(), true));
    runTask(restore(timing));
    runTask(observeDisplay(timing));
    // With no frontmost application, the second restoration takes a different way from the first,
    // so its calls are checked too.
    desktop.applications().setFrontmost(nullptr);
    runTask(restore(timing));
    // Guards the two zeros below, which would also hold if the calls had not reached the fake
    // desktop at all.
    EXPECT_GT(desktop.accessibility().requestCount(), 10);
    EXPECT_EQ(desktop.accessibility().mainThreadRequests(), 0);
    EXPECT_EQ(desktop.displayServer().mainThreadReads(), 0);
}

} // namespace

namespace {

// What became of ZEDI's output window (10) between Impress Start and the end of the show.
enum class AfterShow { keptFullScreen, takenFromIt, closed, listUnreadable, forgottenByClear };

struct FullScreenCase {
    const char* name;
    bool fullScreenAtStart;
    AfterShow after;
    // Whether the fake desktop obeys a request for full screen. It is true in the cases that
    // expect no request, so a needless one would succeed and be noticed.
    bool desktopGivesItBack;
    std::optional<QString> message; // none: nothing to give back
    // Compared only when there is an answer; in the cases without a message the value has no
    // effect on the comparison.
    bool verified;
    std::size_t requests;
};

class ZEDIOutputFullScreen : public ZEDIOutputTest, public ::testing::WithParamInterface<FullScreenCase> {
protected:
    void setOutputFullScreen(bool fullScreen) {
        // Changes the flag in the test's own list and publishes it anew. Going by number keeps
        // other windows as they are.
        for (WindowInfo& window : listed) {
            if (window.number == 10)
                window.isFullScreen = fullScreen;
        }
        desktop.displayServer().setWindows(listed);
    }
};

const QString fullScreenAgain =
    QStringLiteral("The show had taken ZEDI’s output window out of full screen; it is full screen again.");

TEST_P(ZEDIOutputFullScreen, GivesBackOnlyWhatTheShowTook) {
    const auto& c = GetParam();
    setOutputFullScreen(c.fullScreenAtStart);
    // Notes the state before the show changes it. This memory does not need capture(), which is
    // not called here.
    runTask(rememberFullScreen(pid()));
    switch (c.after) {
    case AfterShow::keptFullScreen:
        break;
    case AfterShow::takenFromIt:
        setOutputFullScreen(false);
        break;
    case AfterShow::closed:
        // Changes the display server and not the test's copy, so publishing the list afterwards
        // would bring the window back.
        desktop.displayServer().removeWindow(10);
        break;
    case AfterShow::listUnreadable:
        // No list at all is different from an empty one. An empty list would mean that the window
        // is gone, while here nothing can be said, and the answer has to tell so.
        desktop.displayServer().setWindows(std::nullopt);
        break;
    case AfterShow::forgottenByClear:
        // The order matters: the memory is cleared first and the window loses full screen
        // afterwards. If clear() left the memory in place, the window would be made full screen
        // again and the case would fail.
        runTask(clear());
        setOutputFullScreen(false);
        break;
    }
    // Set last, so it governs the give-back alone and none of the steps before it.
    desktop.displayServer().setTakesFullScreen(c.desktopGivesItBack);

    const auto given = runTask(giveBackFullScreen());

    EXPECT_EQ(given ? std::optional(given->message) : std::nullopt, c.message);
    // Reading the answer without this check would fail in the cases that have nothing to give
    // back.
    if (given) {
        EXPECT_EQ(given->verified, c.verified);
    }
    // The round brackets mean a number of copies: one request gives a list holding a single 10,
    // none gives an empty list. Braces would make a list of the two numbers instead.
    EXPECT_EQ(desktop.displayServer().fullScreenRequests(), std::vector<quint64>(c.requests, 10));
    // Asked for once: a second look finds nothing more to give back.
    if (c.verified) {
        EXPECT_EQ(runTask(giveBackFullScreen()), std::nullopt);
    }
}

// A refused request is made once and reported as unverified, not repeated. With an unreadable list
// no request is sent, since the window may still be full screen.
INSTANTIATE_TEST_SUITE_P(
    ZEDIOutput, ZEDIOutputFullScreen,
    ::testing::Values(
        FullScreenCase{"TakenAndGivenBack", true, AfterShow::takenFromIt, true, fullScreenAgain, true, 1},
        FullScreenCase{"TakenAndRefused", true, AfterShow::takenFromIt, false,
                       QStringLiteral("The show took ZEDI’s output window out of full screen, and the desktop did "
                                      "not make it full screen again."),
                       false, 1},
        FullScreenCase{"KeptFullScreen", true, AfterShow::keptFullScreen, true, std::nullopt, false, 0},
        FullScreenCase{"NotFullScreenAtStart", false, AfterShow::keptFullScreen, true, std::nullopt, false, 0},
        FullScreenCase{"ClosedMeanwhile", true, AfterShow::closed, true, std::nullopt, false, 0},
        FullScreenCase{"ForgottenWithTheSession", true, AfterShow::forgottenByClear, true, std::nullopt, false, 0},
        FullScreenCase{"ListUnreadable", true, AfterShow::listUnreadable, true,
                       QStringLiteral("Quorvel could not read the desktop’s windows, so it could not tell whether "
                                      "ZEDI’s output window is still full screen."),
                       false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
