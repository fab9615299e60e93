// A show-control program's windows as the display handoff reads them over the accessibility bus: a GTK 3 stand-in
// on an X server of its own with two monitors, the right one the external display. Its windows' places come from
// the bus alone; the window server here only names the displays.

#include "atspi/MenuBusTestEnvironment.hpp"
#include "atspi/PrivateBus.hpp"
#include "impress/TwoMonitorDisplay.hpp"

#include "Handoff/ZEDIOutputRestoration.hpp"
#include "Platform/AtSpiAccessibility.hpp"
#include "Platform/Platform.hpp"
#include "support/FakeWindowServer.hpp"
#include "support/RunTask.hpp"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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

class ShowControlWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto reason = MenuBusTestEnvironment::unavailable())
            GTEST_SKIP() << reason->toStdString();
        if (const auto reason = TwoMonitorDisplay::missing())
            GTEST_SKIP() << reason->toStdString();
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_EQ(PrivateBus::setAccessibilityEnabled(true).type(), QDBusMessage::ReplyMessage);
        windowServer.setDisplays(std::vector<DisplayInfo>{{1, builtInRect, true, false, true, true},
                                                          {2, externalRect, false, false, true, false}});
        windowServer.setWindows(std::nullopt);
        platform().setAccessibility(accessibility);
        platform().setWindowServer(windowServer);
        installed = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return accessibility.isProcessTrusted(); }, 10000));
    }

    void TearDown() override {
        if (installed) {
            runTask(ZEDIOutputRestoration::clear());
            platform().setAccessibility(previousAccessibility);
            platform().setWindowServer(previousWindowServer);
        }
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    // Starts the stand-in and waits until the window manager has settled its windows and all are on the bus.
    void start(const QStringList& kinds) {
        const QString log = folder.filePath(QStringLiteral("windows.log"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral("/usr/bin/python3"),
                      QStringList{QStringLiteral(QUORVEL_SOURCE_DIR "/tests/atspi/gtk_windows.py"), log} + kinds);
        ASSERT_TRUE(program.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QFile file(log);
                return file.open(QIODevice::ReadOnly) && file.readAll().contains("ready");
            },
            20000))
            << "the window manager did not settle the windows";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto windows =
                    accessibility.attribute(accessibility.applicationElement(pid()), QStringLiteral("AXWindows"));
                const auto* list = std::get_if<std::vector<AccessibilityElementRef>>(&windows);
                return list && list->size() == std::size_t(kinds.size());
            },
            20000))
            << "the windows did not join the accessibility bus";
    }

    qint32 pid() const { return qint32(program.processId()); }

    TwoMonitorDisplay display;
    QTemporaryDir folder;
    QProcess program;
    std::unique_ptr<AtSpiAccessibility> owned = std::make_unique<AtSpiAccessibility>();
    AtSpiAccessibility& accessibility = *owned;
    FakeWindowServer windowServer;
    Accessibility& previousAccessibility = platform().accessibility();
    WindowServer& previousWindowServer = platform().windowServer();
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
    ::testing::Values(WindowsCase{"OutputBesideControl", {QStringLiteral("control"), QStringLiteral("output")}, remembered},
                      WindowsCase{"ControlOnly", {QStringLiteral("control")}, noOutput},
                      WindowsCase{"TwoOutputs", {QStringLiteral("output"), QStringLiteral("output")}, severalOutputs},
                      WindowsCase{"MinimisedOutput", {QStringLiteral("control"), QStringLiteral("minimised")}, noOutput}),
    [](const auto& info) { return std::string(info.param.name); });

// A Wayland client's extents are its own surface's: the window is listed, its place unknown, and the capture says so.
TEST_F(ShowControlWindows, InAWaylandSessionNoPlaceIsTakenFromTheBus) {
    start({QStringLiteral("output")});
    qputenv("WAYLAND_DISPLAY", "wayland-quorvel-none");
    AtSpiAccessibility wayland;
    qunsetenv("WAYLAND_DISPLAY");
    platform().setAccessibility(wayland);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wayland.isProcessTrusted(); }, 10000));
    const auto application = wayland.applicationElement(pid());
    const auto windows = wayland.attribute(application, QStringLiteral("AXWindows"));
    ASSERT_TRUE(std::holds_alternative<std::vector<AccessibilityElementRef>>(windows));
    const auto& window = std::get<std::vector<AccessibilityElementRef>>(windows).front();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(wayland.attribute(window, QStringLiteral("AXPosition"))));
    EXPECT_EQ(runTask(ZEDIOutputRestoration::capture(pid())).toStdString(),
              "Quorvel could not read where ZEDI’s windows are on this desktop.");
    platform().setAccessibility(accessibility);
}

} // namespace
