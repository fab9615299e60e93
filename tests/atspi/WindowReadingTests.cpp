// A show-control program's windows as the display handoff reads them over the accessibility bus: a GTK 3 stand-in
// on an X server of its own with two monitors, the right one the external display. Its windows' places come from
// the bus; the window list and the raise from that X server, as on an X11 desktop.

#include "atspi/MenuBusTestEnvironment.hpp"
#include "atspi/PrivateBus.hpp"
#include "impress/TwoMonitorDisplay.hpp"

#include "Handoff/ZEDIForeground.hpp"
#include "Handoff/ZEDIOutputRestoration.hpp"
#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/Gui/GuiDisplayServer.hpp"
#include "Platform/Platform.hpp"
#include "Platform/X11/X11WindowList.hpp"
#include "Platform/X11/X11WindowRaiser.hpp"
#include "support/FakeApplications.hpp"
#include "support/RunTask.hpp"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <ostream>

namespace {

using namespace std::chrono_literals;

const QRectF builtInRect(0, 0, 1920, 1080);
const QRectF externalRect(1920, 0, 1920, 1080);

const QString remembered = QStringLiteral("Remembered the fullscreen window on the external display.");
const QString noOutput = QStringLiteral(
    "No fullscreen ZEDI output was found. Make the output fullscreen on the external display before Impress Start.");
const QString severalOutputs =
    QStringLiteral("Several ZEDI windows fill external displays. Quorvel could not identify a single output window.");

struct WindowsCase {
    const char* name;
    QStringList kinds; // as gtk_windows.py takes them
    QString capture;
};

void PrintTo(const WindowsCase& item, std::ostream* out) {
    *out << item.name;
}

// The X server's window list with the two monitors as the displays (this program's own screens are another
// server's).
class TwoMonitorDisplayServer final : public DisplayServer {
public:
    explicit TwoMonitorDisplayServer(const QByteArray& display) : m_windows(onDisplay(display)) {}

    std::optional<std::vector<WindowInfo>> windowList() override { return m_windows->windowList(); }
    std::optional<std::vector<DisplayInfo>> displays() override {
        return std::vector<DisplayInfo>{{1, builtInRect, true, false, true, true},
                                        {2, externalRect, false, false, true, false}};
    }

private:
    // The windows of the test's own X server; the displays are the two above.
    static std::unique_ptr<GuiDisplayServer> onDisplay(const QByteArray& display) {
        return std::make_unique<GuiDisplayServer>(nullptr, std::make_shared<X11WindowList>(display));
    }

    std::unique_ptr<GuiDisplayServer> m_windows;
};

// One run of the stand-in.
struct StandIn {
    QProcess process;
    QString log;
    qint32 pid() const { return qint32(process.processId()); }
};

class ShowControlWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto reason = MenuBusTestEnvironment::unavailable())
            GTEST_SKIP() << reason->toStdString();
        if (const auto reason = TwoMonitorDisplay::missing())
            GTEST_SKIP() << reason->toStdString();
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_EQ(PrivateBus::setAccessibilityEnabled(true).type(), QDBusMessage::ReplyMessage);
        displayServer = std::make_unique<TwoMonitorDisplayServer>(display.name());
        accessibility.setWindowRaiser([this](pid_t pid, const QRectF& frame, const QString& title) {
            return X11WindowRaiser::raise(*displayServer, display.name(), pid, frame, title);
        });
        platform().setAccessibility(accessibility);
        platform().setDisplayServer(*displayServer);
        platform().setApplications(workspace);
        installed = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return accessibility.isEnabled(); }, 10000));
        // The queue's thread keeps its X connection by the display's name, which an earlier case's server had too:
        // it finds that connection broken at its first read of this server's list and reads again.
        const auto listRead = [] { return platform().displayServer().windowList().has_value(); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return runTask(ZEDIOutputRestoration::onQueue(listRead)); }, 10000));
    }

    void TearDown() override {
        if (installed) {
            runTask(ZEDIOutputRestoration::clear());
            platform().setAccessibility(previousAccessibility);
            platform().setDisplayServer(previousDisplayServer);
            platform().setApplications(previousApplications);
        }
        for (StandIn& standIn : standIns) {
            if (standIn.process.state() != QProcess::NotRunning) {
                standIn.process.kill();
                standIn.process.waitForFinished(5000);
            }
        }
    }

    // Starts a stand-in and waits until the window manager has settled its windows and all are on the bus. The first
    // is ZEDI.
    void start(const QStringList& kinds) {
        StandIn& standIn = standIns.emplace_back();
        standIn.log = folder.filePath(QStringLiteral("windows-%1.log").arg(standIns.size()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
        standIn.process.setProcessEnvironment(environment);
        standIn.process.start(
            QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(QUORVEL_SOURCE_DIR "/tests/atspi/gtk_windows.py"), standIn.log} + kinds);
        ASSERT_TRUE(standIn.process.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QFile file(standIn.log);
                return file.open(QIODevice::ReadOnly) && file.readAll().contains("ready");
            },
            20000))
            << "the window manager did not settle the windows";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto windows = accessibility.attribute(accessibility.applicationElement(standIn.pid()),
                                                             AccessibilityAttribute::windows);
                const auto* list = std::get_if<std::vector<AccessibilityElementRef>>(&windows);
                return list && list->size() == std::size_t(kinds.size());
            },
            20000))
            << "the windows did not join the accessibility bus";
        // The bus may tell an output's full-screen place before the X server lists the window there.
        const auto outputs = kinds.count(QStringLiteral("output"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto list = displayServer->windowList();
                return list && std::count_if(list->begin(), list->end(), [&](const WindowInfo& window) {
                           return window.ownerProcessIdentifier == standIn.pid() && window.bounds == externalRect;
                       }) == outputs;
            },
            20000))
            << "the X server did not list the output windows on the external display";
    }

    qint32 pid() const { return standIns.front().pid(); }

    // ZEDI in front, as the handoff requires before it touches ZEDI's windows.
    void bringZEDIForward() {
        workspace.setFrontmost(
            std::make_shared<FakeApplication>(pid(), ZEDIForeground::zediBundleIdentifier, QStringLiteral("ZEDI")));
    }

    TwoMonitorDisplay display;
    QTemporaryDir folder;
    std::deque<StandIn> standIns;
    std::unique_ptr<AtSpiAccessibility> owned = std::make_unique<AtSpiAccessibility>();
    AtSpiAccessibility& accessibility = *owned;
    std::unique_ptr<TwoMonitorDisplayServer> displayServer;
    FakeApplications workspace;
    Accessibility& previousAccessibility = platform().accessibility();
    DisplayServer& previousDisplayServer = platform().displayServer();
    Applications& previousApplications = platform().applications();
    bool installed = false;
};

class ShowControlCaptures : public ShowControlWindows, public ::testing::WithParamInterface<WindowsCase> {};

TEST_P(ShowControlCaptures, OnlyASingleFullScreenWindowOnTheExternalDisplayIsRemembered) {
    start(GetParam().kinds);
    EXPECT_EQ(runTask(ZEDIOutputRestoration::capture(pid())).toStdString(), GetParam().capture.toStdString());
    const auto audience = runTask(ZEDIOutputRestoration::experimentAudienceDisplay());
    if (GetParam().capture == remembered)
        EXPECT_EQ(audience, std::optional<quint32>(2));
    else
        EXPECT_EQ(audience, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Gtk3, ShowControlCaptures,
    ::testing::Values(
        WindowsCase{"OutputBesideControl", {QStringLiteral("control"), QStringLiteral("output")}, remembered},
        WindowsCase{"ControlOnly", {QStringLiteral("control")}, noOutput},
        WindowsCase{"TwoOutputs", {QStringLiteral("output"), QStringLiteral("output")}, severalOutputs},
        WindowsCase{"MinimisedOutput", {QStringLiteral("control"), QStringLiteral("minimised")}, noOutput}),
    [](const auto& info) { return std::string(info.param.name); });

// Remembered with its X window, the output is checked against the window list and, once another program's window
// covers it, raised again through the window manager.
TEST_F(ShowControlWindows, TheRememberedOutputIsCheckedAndBroughtBackOverACoveringWindow) {
    start({QStringLiteral("control"), QStringLiteral("output")});
    ASSERT_EQ(runTask(ZEDIOutputRestoration::capture(pid())).toStdString(), remembered.toStdString());
    EXPECT_EQ(runTask(ZEDIOutputRestoration::experimentPrerequisiteFailure(pid())), std::nullopt);
    EXPECT_TRUE(runTask(ZEDIOutputRestoration::experimentWindowVisibility(std::nullopt)).output);

    start({QStringLiteral("output")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !runTask(ZEDIOutputRestoration::experimentWindowVisibility(std::nullopt)).output; }, 10000))
        << "the covering window did not come over the output";
    bringZEDIForward();
    const auto restored =
        runTask(ZEDIOutputRestoration::restore(std::make_shared<TransitionTiming>()), {.timeout = 30s});
    EXPECT_EQ(restored.message.toStdString(), "The remembered output window is visible on the external display.");
    EXPECT_TRUE(restored.verified);
    EXPECT_TRUE(runTask(ZEDIOutputRestoration::experimentWindowVisibility(std::nullopt)).output);
}

// A Wayland client's extents are its own surface's: the window is listed, its place unknown on the bus, and the
// capture takes it from the window list, as sway's and KWin's tell it.
TEST_F(ShowControlWindows, InAWaylandSessionNoPlaceIsTakenFromTheBus) {
    start({QStringLiteral("output")});
    qputenv("WAYLAND_DISPLAY", "wayland-quorvel-none");
    AtSpiAccessibility wayland;
    qunsetenv("WAYLAND_DISPLAY");
    platform().setAccessibility(wayland);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wayland.isEnabled(); }, 10000));
    const auto application = wayland.applicationElement(pid());
    const auto windows = wayland.attribute(application, AccessibilityAttribute::windows);
    ASSERT_TRUE(std::holds_alternative<std::vector<AccessibilityElementRef>>(windows));
    const auto& window = std::get<std::vector<AccessibilityElementRef>>(windows).front();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(wayland.attribute(window, AccessibilityAttribute::position)));
    EXPECT_EQ(runTask(ZEDIOutputRestoration::capture(pid())).toStdString(), remembered.toStdString());
    EXPECT_EQ(runTask(ZEDIOutputRestoration::experimentPrerequisiteFailure(pid())), std::nullopt);
    platform().setAccessibility(accessibility);
}

} // namespace
