#include "wayland/KWinSession.hpp"
#include "wayland/SharedSessions.hpp"
#include "wayland/SwaySession.hpp"

#include "Platform/Gui/GuiKeyboard.hpp"
#include "Platform/Keys/KeyCodeTable.hpp"
#include "Platform/Wayland/KWin/KWinFakeInput.hpp"
#include "Platform/Wayland/KWin/KWinWindows.hpp"
#include "Platform/Wayland/WaylandApplications.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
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
    GuiKeyboard keyboard(std::make_unique<KWinFakeInput>(windows));
    if (const auto unavailable = keyboard.unavailableReason())
        FAIL() << unavailable->toStdString();

    const auto down = keyboard.createKeyEvent(keyS, true);
    const auto up = keyboard.createKeyEvent(keyS, false);
    ASSERT_TRUE(down && up);
    down->setFlags(KeyCodeTable::controlFlag | KeyCodeTable::shiftFlag);
    up->setFlags(down->flags());
    keyboard.sendToProcess(*down, getpid());
    keyboard.sendToProcess(*up, getpid());
    keyboard.sendToProcess(*down, probe.pid());
    keyboard.sendToProcess(*up, probe.pid());
    EXPECT_TRUE(waitFor(probe, QStringLiteral("key s ctrl+shift"))) << probe.lines().join(u'|').toStdString();
    const auto plainDown = keyboard.createKeyEvent(keyS, true);
    const auto plainUp = keyboard.createKeyEvent(keyS, false);
    keyboard.sendToProcess(*plainDown, probe.pid());
    keyboard.sendToProcess(*plainUp, probe.pid());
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
    EXPECT_TRUE(eventually([&] { return application->isMinimized(); }));
    ASSERT_TRUE(applications->unhide(application));
    EXPECT_TRUE(eventually([&] { return !application->isMinimized(); }));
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

// Any client of the session bus can call the watcher's callback: one that is not KWin is refused, and the window
// list it sends (a window with a script in its id) is not taken.
TEST_F(KWin, TheWindowListCallbackRefusesAPeerThatIsNotKWin) {
    ASSERT_TRUE(eventually([&] { return windows->windows().has_value(); }));
    const QString forged = QStringLiteral(
        R"([{"id":"x\"; workspace.clientList().forEach(function (c) { c.minimized = true; }); \"","pid":1,)"
        R"("title":"forged","focused":true,"x":0,"y":0,"width":10,"height":10,"stacking":1}])");
    QDBusConnection intruder =
        QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("intruder"));
    ASSERT_TRUE(intruder.isConnected());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QDBusConnection::sessionBus().baseService(), QStringLiteral("/org/quorvel/KWinWindows"),
        QStringLiteral("org.quorvel.KWinWindows"), QStringLiteral("report"));
    call << forged;
    QDBusPendingCall pending = intruder.asyncCall(call);
    ASSERT_TRUE(eventually([&] { return pending.isFinished(); }));
    EXPECT_TRUE(pending.isError());
    EXPECT_EQ(pending.error().type(), QDBusError::AccessDenied) << pending.error().message().toStdString();
    const auto list = windows->windows().value_or(std::vector<DesktopWindow>{});
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const DesktopWindow& w) { return w.title == u"forged"; }));
    QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));
}

// KWin's ids are kept for the windows it lists now: a long list that shrinks to one keeps one id, that window keeps
// its number, and no number is handed out again.
TEST(KWinWindowNumbers, KeepTheIdsOfTheLastListAloneAndNeverReuseANumber) {
    KWinWindows::WindowNumbers numbers;
    QStringList many;
    for (int index = 0; index < 200000; ++index)
        many.append(QStringLiteral("{window-%1}").arg(index));
    const auto first = numbers.assign(many);
    ASSERT_EQ(first.size(), std::size_t(many.size()));
    const quint64 highest = *std::max_element(first.begin(), first.end());

    const auto kept = numbers.assign({many.at(7)});
    EXPECT_EQ(numbers.size(), 1);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front(), first[7]);
    EXPECT_TRUE(numbers.idOf(first[8]).isEmpty());

    const auto next = numbers.assign({many.at(7), many.at(8), QStringLiteral("{new}")});
    EXPECT_EQ(next[0], first[7]);
    EXPECT_GT(next[1], highest); // a window that went and came back is not told apart from a new one
    EXPECT_GT(next[2], next[1]);
    EXPECT_EQ(numbers.idOf(next[2]), u"{new}");
}

class KWinScriptStrings : public ::testing::TestWithParam<const char16_t*> {};

// A window id goes into the script KWin runs: as a string literal that reads back as the id, whatever it holds.
TEST_P(KWinScriptStrings, ReadBackAsTheTextAndEndNoLineOrLiteral) {
    const QString text = QString::fromUtf16(GetParam());
    const QByteArray literal = KWinWindows::scriptString(text);
    const QJsonArray parsed = QJsonDocument::fromJson("[" + literal + "]").array();
    ASSERT_EQ(parsed.size(), 1) << literal.toStdString();
    EXPECT_EQ(parsed.at(0).toString(), text);
    const QString written = QString::fromUtf8(literal);
    for (const QChar terminator : {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029)})
        EXPECT_FALSE(written.contains(terminator)) << literal.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Texts, KWinScriptStrings,
                         ::testing::Values(u"{6b4f0c1e-8d1a-4a57-9a5e-0f3c2d1b4a77}", u"a\"; c.minimized = true; \"",
                                           u"back\\slash\\", u"line\nbreak\r", u"sep\u2028par\u2029", u"",
                                           u"</script>\u0001"));

// Quorvel's desktop entry, installed as the package installs it, has KWin lend its keyboard to the program at the path
// the installation gives it, and to no copy of it elsewhere.
struct Placement {
    const char* name;
    bool installed;
};

class KWinInstalledEntry : public ::testing::TestWithParam<Placement> {};

TEST_P(KWinInstalledEntry, LendsTheKeyboardToTheInstalledProgramAlone) {
    if (!session().failure().isEmpty())
        GTEST_SKIP() << "no KWin: " << session().failure().toStdString();
    const QString program = GetParam().installed ? session().installedProgram() : session().elsewhere();
    QProcess client;
    client.setProcessEnvironment(session().clientEnvironment(false));
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(program, {QStringLiteral("--kwin-keyboard")});
    ASSERT_TRUE(client.waitForFinished(30000));
    const QString answer = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    if (GetParam().installed)
        EXPECT_EQ(answer, u"lent");
    else
        EXPECT_TRUE(answer.startsWith(u"refused ") && answer.contains(program)) << answer.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Places, KWinInstalledEntry,
                         ::testing::Values(Placement{"Installed", true}, Placement{"Elsewhere", false}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Probes, KWinProbes,
                         ::testing::Values(Probe::Kind::gtkNative, Probe::Kind::gtkXwayland, Probe::Kind::qtNative,
                                           Probe::Kind::qtXwayland),
                         [](const auto& info) { return std::string(probeKindName(info.param)); });
INSTANTIATE_TEST_SUITE_P(Probes, KWinKeyProbes,
                         ::testing::Values(Probe::Kind::gtkNative, Probe::Kind::gtkXwayland, Probe::Kind::qtNative,
                                           Probe::Kind::qtXwayland),
                         [](const auto& info) { return std::string(probeKindName(info.param)); });

} // namespace
