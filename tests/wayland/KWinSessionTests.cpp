#include "wayland/KWinSession.hpp"
#include "wayland/SharedSessions.hpp"
#include "wayland/SwaySession.hpp"

#include "Platform/Gui/GuiKeyboardEvents.hpp"
#include "Platform/Gui/KWinFakeInput.hpp"
#include "Platform/Gui/KWinWindows.hpp"
#include "Platform/Gui/WaylandApplications.hpp"
#include "Platform/KeyCodeTable.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr quint16 keyS = 1;

// One KWin serves every test of the run.
KWinSession& session() {
    return SharedSessions::kwin();
}

class KWin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().failure().isEmpty())
            GTEST_SKIP() << "no KWin: " << session().failure().toStdString();
        session().enter();
        windows = std::make_shared<KWinWindows>();
        ASSERT_TRUE(eventually([&] { return windows->isWatching(); })) << "KWin ran no script of ours";
        applications = std::make_unique<WaylandApplications>(windows);
    }

    bool focusedWithin(pid_t pid) {
        return eventually([&] {
            const auto list = windows->windows().value_or(std::vector<DesktopWindow>{});
            return std::any_of(list.begin(), list.end(),
                               [pid](const DesktopWindow& w) { return w.pid == pid && w.focused; });
        });
    }
    bool waitFor(Probe& probe, const QString& line) {
        return eventually([&] { return probe.waitFor(line, 0ms); });
    }

    std::shared_ptr<KWinWindows> windows;
    std::unique_ptr<WaylandApplications> applications;
};

class KWinProbes : public KWin, public ::testing::WithParamInterface<Probe::Kind> {};
using KWinKeyProbes = KWinProbes;

TEST_P(KWinKeyProbes, KeysWithModifiersReachTheWindowInFrontAndNoOtherProcess) {
    Probe probe(session().clientEnvironment(Probe::isXwayland(GetParam())), GetParam(), QStringLiteral("keys"));
    ASSERT_TRUE(waitFor(probe, QStringLiteral("shown"))) << probe.lines().join(u'|').toStdString();
    ASSERT_TRUE(focusedWithin(probe.pid()));
    GuiKeyboardEvents keyboard(std::make_unique<KWinFakeInput>(windows));
    ASSERT_TRUE(keyboard.mayPostEvents()) << keyboard.unavailableReason().toStdString();

    const auto down = keyboard.createKeyEvent(keyS, true);
    const auto up = keyboard.createKeyEvent(keyS, false);
    ASSERT_TRUE(down && up);
    down->setFlags(KeyCodeTable::controlFlag | KeyCodeTable::shiftFlag);
    up->setFlags(down->flags());
    keyboard.postToProcess(*down, getpid());
    keyboard.postToProcess(*up, getpid());
    keyboard.postToProcess(*down, probe.pid());
    keyboard.postToProcess(*up, probe.pid());
    EXPECT_TRUE(waitFor(probe, QStringLiteral("key s ctrl+shift"))) << probe.lines().join(u'|').toStdString();
    const auto plainDown = keyboard.createKeyEvent(keyS, true);
    const auto plainUp = keyboard.createKeyEvent(keyS, false);
    keyboard.postToProcess(*plainDown, probe.pid());
    keyboard.postToProcess(*plainUp, probe.pid());
    EXPECT_TRUE(waitFor(probe, QStringLiteral("key s -"))) << probe.lines().join(u'|').toStdString();
    EXPECT_EQ(probe.lines().filter(QRegularExpression(QStringLiteral("^key s "))).size(), 2);
}

TEST_P(KWinProbes, BringingForwardFocusesTheApplicationAndMinimisingHidesIt) {
    Probe target(session().clientEnvironment(Probe::isXwayland(GetParam())), GetParam(), QStringLiteral("target"));
    ASSERT_TRUE(waitFor(target, QStringLiteral("shown")));
    ASSERT_TRUE(focusedWithin(target.pid()));
    Probe other(session().clientEnvironment(false), Probe::Kind::gtkNative, QStringLiteral("other"));
    ASSERT_TRUE(waitFor(other, QStringLiteral("shown")));
    ASSERT_TRUE(focusedWithin(other.pid()));

    const auto application = applications->withPid(target.pid());
    ASSERT_TRUE(application);
    EXPECT_FALSE(application->isActive());
    ASSERT_TRUE(applications->activate(application, false));
    EXPECT_TRUE(focusedWithin(target.pid()));
    const auto front = applications->frontmost();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier(), target.pid());

    ASSERT_TRUE(applications->hide(application));
    EXPECT_TRUE(eventually([&] { return application->isHidden(); }));
    ASSERT_TRUE(applications->unhide(application));
    EXPECT_TRUE(eventually([&] { return !application->isHidden(); }));
}

// The handoff's question on Wayland: which window fills the audience output, on top, and whose it is.
TEST_P(KWinProbes, TheWindowListNamesTheFullScreenWindowOnTheSecondOutputWithItsProcessAndTitle) {
    const QString title = QStringLiteral("listed-") + QString::fromLatin1(probeKindName(GetParam()));
    Probe probe(session().clientEnvironment(Probe::isXwayland(GetParam())), GetParam(), title);
    ASSERT_TRUE(waitFor(probe, QStringLiteral("shown")));
    ASSERT_TRUE(focusedWithin(probe.pid()));
    ASSERT_TRUE(session().runScript(
        "workspace.clientList().forEach(function (c) { if (c.pid === " + QByteArray::number(probe.pid()) +
        ") { workspace.sendClientToScreen(c, 1); c.fullScreen = true; } });"));

    const auto front = secondOutputFront(session().clientEnvironment(false), QStringLiteral("kwin"), title);
    ASSERT_TRUE(front.failure.isEmpty()) << front.failure.toStdString();
    // Qt's own second screen, right of the first: the list's bounds are in Qt's coordinates.
    EXPECT_EQ(front.screen, QRectF(1280, 0, 1280, 720));
    EXPECT_EQ(front.bounds, front.screen);
    EXPECT_EQ(front.pid, probe.pid());
    EXPECT_EQ(front.title, title);
}

// The mask is found by its title before it is shown, and is then the window on top of its output under that number.
TEST_F(KWin, TheMaskIsFoundByItsTitleBeforeItIsShownAndKeepsItsNumberOnTop) {
    const auto front =
        secondOutputFront(session().clientEnvironment(false), QStringLiteral("kwin"), QStringLiteral("--mask"));
    ASSERT_TRUE(front.failure.isEmpty()) << front.failure.toStdString();
    EXPECT_GT(front.numberBeforeShown, 0);
    EXPECT_EQ(front.number, front.numberBeforeShown);
    EXPECT_EQ(front.bounds, front.screen);
}

// A script KWin keeps for a client that is gone (a Quorvel that was killed) stands above ours: once ours is unloaded,
// the number KWin hands the next one is that script's, and a new watcher still runs and reports.
TEST_F(KWin, AWatcherStillReportsBesideAScriptAKilledProcessLeftLoaded) {
    Probe mask(session().clientEnvironment(false), Probe::Kind::mask, QStringLiteral("Virtual-1"));
    ASSERT_TRUE(mask.waitFor(QStringLiteral("shown"))) << mask.lines().join(u'|').toStdString();
    ::kill(mask.pid(), SIGKILL);
    applications.reset();
    windows.reset();

    const auto again = std::make_shared<KWinWindows>();
    EXPECT_TRUE(eventually([&] { return again->isWatching(); })) << "KWin ran no script of ours";
}

INSTANTIATE_TEST_SUITE_P(Probes, KWinProbes,
                         ::testing::Values(Probe::Kind::gtkNative, Probe::Kind::gtkXwayland, Probe::Kind::qtNative,
                                           Probe::Kind::qtXwayland),
                         [](const auto& info) { return std::string(probeKindName(info.param)); });
INSTANTIATE_TEST_SUITE_P(Probes, KWinKeyProbes,
                         ::testing::Values(Probe::Kind::gtkNative, Probe::Kind::gtkXwayland, Probe::Kind::qtNative,
                                           Probe::Kind::qtXwayland),
                         [](const auto& info) { return std::string(probeKindName(info.param)); });

} // namespace
