// The built application as a user runs it: a cue over UDP opens a web address through the desktop's opener, a
// second start hands over to the first, and SIGTERM ends it cleanly with the settings file as it was. Also two starts
// at once, a start from the desktop's menu (a launcher's startup notification), a tray that comes up after the
// application, and a start without a display.

#include "FakeLauncher.hpp"
#include "FakeTray.hpp"

#include "Platform/X11/X11Desktop.hpp"
#include "Platform/Xdg/DesktopEntry.hpp"
#include "Platform/Xdg/JsonFileStore.hpp"
#include "Shell/SingleInstance.hpp"
#include "VarnelCore/VarnelSettings.hpp"
#include "VarnelCore/VisualAction.hpp"
#include "support/IsolatedSession.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <QUrl>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const QString webAddress = QStringLiteral("https://example.org/welcome?from=quorvel");

// Waits for `done` without holding up the processes; false when the deadline passes first.
bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

quint16 freePort() {
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("oscsend")).isEmpty())
            << "oscsend (liblo-tools) is needed";
        QDir root(home.path());
        root.mkpath(QStringLiteral("config/Quorvel"));
        root.mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        root.mkpath(QStringLiteral("bin"));

        // The desktop's opener, recording what it was asked to open.
        const QString opener = home.filePath(QStringLiteral("bin/xdg-open"));
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$QUORVEL_OPENED\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        port = freePort();
        VarnelSettings settings;
        settings.port = port;
        settings.setStartReceiverOnLaunch(true);
        settings.setVisualActions({VisualAction(QStringLiteral("Welcome page"), QStringLiteral("/web/welcome"),
                                                QString(), VisualAction::Web{QUrl(webAddress)})});
        JsonFileStore defaults(settingsPath());
        ASSERT_EQ(defaults.setData(QStringLiteral("varnel-settings-v1"), settings.toJson()), std::nullopt);
        QFile written(settingsPath());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        settingsBytes = written.readAll();

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QUORVEL_OPENED"), openedPath());
        environment.insert(QStringLiteral("PATH"),
                           home.filePath(QStringLiteral("bin")) + QLatin1Char(':') + environment.value("PATH"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Each test plays the launcher itself, where it plays one.
        environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        // Under the sanitizers, what the desktop's libraries keep until exit is not ours to report.
        environment.insert(
            QStringLiteral("LSAN_OPTIONS"),
            QStringLiteral("suppressions=" QUORVEL_SOURCE_DIR "/tests/e2e/leaks.supp:print_suppressions=0"));
        // Without an X server (outside scripts/test) the application still runs, without windows on screen.
        if (environment.value(QStringLiteral("DISPLAY")).isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void TearDown() override {
        for (QProcess* process : {&first, &second})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        // A case may leave the folder read-only; the temporary home goes whole.
        QFile::setPermissions(QFileInfo(settingsPath()).absolutePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString settingsPath() const { return home.filePath(QStringLiteral("config/Quorvel/settings.json")); }
    QString runtimeFolder() const { return home.filePath(QStringLiteral("runtime")); }
    QString openedPath() const { return home.filePath(QStringLiteral("opened.txt")); }

    void start(QProcess& process, QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(channels);
        process.start(QStringLiteral(QUORVEL_BINARY), {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    QString opened() const {
        QFile file(openedPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).trimmed();
    }

    void sendCue() {
        QProcess oscsend;
        oscsend.start(QStringLiteral("oscsend"),
                      {QStringLiteral("127.0.0.1"), QString::number(port), QStringLiteral("/web/welcome")});
        ASSERT_TRUE(oscsend.waitForFinished(10000));
        ASSERT_EQ(oscsend.exitCode(), 0);
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
    quint16 port = 0;
    QByteArray settingsBytes;
    QProcess first;
    QProcess second;
};

TEST_F(EndToEnd, ACueOpensItsWebAddressAndSIGTERMEndsCleanly) {
    // The user's own copies beside the settings outlive the start; a temporary file a crash left there does not.
    const QString backup = home.filePath(QStringLiteral("config/Quorvel/settings.json.backup"));
    const QString leftover = home.filePath(QStringLiteral("config/Quorvel/.settings.json.quorvel-save-Ab12Cd.tmp"));
    ASSERT_TRUE(QFile::copy(settingsPath(), backup));
    ASSERT_TRUE(QFile::copy(settingsPath(), leftover));

    start(first);
    // The receiver starts with the launch; cues sent before it listens are lost, so repeat until one lands.
    const bool openedOnce = waitFor(
        [&] {
            if (!opened().isEmpty())
                return true;
            sendCue();
            return waitFor([&] { return !opened().isEmpty(); }, 500);
        },
        30000);
    ASSERT_TRUE(openedOnce) << "nothing was opened";
    EXPECT_EQ(opened().split(QLatin1Char('\n')).first(), webAddress);

    // A second start hands over to the running one and ends at once; the first keeps running.
    start(second);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(15000)) << "still running after SIGTERM";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    QFile after(settingsPath());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), settingsBytes);
    EXPECT_TRUE(QFileInfo::exists(backup));
    EXPECT_FALSE(QFileInfo::exists(leftover));
}

// A first start that holds the instance lock but is slow to listen: the second start waits for it, hands over and
// ends, and the first's socket is the one that answers afterwards.
TEST_F(EndToEnd, ASecondStartWaitsForASlowFirstAndLeavesItRunning) {
    SingleInstance slowFirst(runtimeFolder());
    ASSERT_TRUE(slowFirst.claim());
    QSignalSpy reopen(&slowFirst, &SingleInstance::reopenRequested);
    start(second);
    waitFor([&] { return second.state() == QProcess::NotRunning; }, 1500);
    ASSERT_EQ(second.state(), QProcess::Running) << "the second start did not wait for the first";
    ASSERT_TRUE(slowFirst.listen());

    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 15000)) << "both are running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return reopen.size() == 1; }, 5000));
    EXPECT_EQ(SingleInstance(runtimeFolder()).start(2s), SingleInstance::Start::forwarded);
    EXPECT_TRUE(waitFor([&] { return reopen.size() == 2; }, 5000));
}

TEST_F(EndToEnd, TwoStartsAtOnceLeaveOneRunning) {
    start(first);
    start(second);
    ASSERT_TRUE(
        waitFor([&] { return first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning; }, 30000))
        << "both are running";
    QProcess& ended = first.state() == QProcess::NotRunning ? first : second;
    QProcess& running = &ended == &first ? second : first;
    EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended.exitCode(), 0);
    EXPECT_FALSE(waitFor([&] { return running.state() == QProcess::NotRunning; }, 1000));
    EXPECT_EQ(SingleInstance(runtimeFolder()).start(5s), SingleInstance::Start::forwarded);

    ::kill(static_cast<pid_t>(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(15000));
    EXPECT_EQ(running.exitCode(), 0);
}

// The autostart entry can run before the desktop's panel: the icon made while no tray was up is docked as soon as
// a tray comes.
TEST_F(EndToEnd, ATrayThatComesUpLaterDocksTheIcon) {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs an X server (DISPLAY)";
    ASSERT_FALSE(FakeTray::isRunning(display)) << "a tray is up already";
    start(first);
    const pid_t pid = static_cast<pid_t>(first.processId());
    const auto shown = [&] {
        const auto clients = X11Desktop(display).clients();
        return clients && std::any_of(clients->begin(), clients->end(),
                                      [&](const X11Desktop::Client& client) { return client.pid == pid; });
    };
    ASSERT_TRUE(waitFor(shown, 30000)) << "the main window never appeared";

    FakeTray tray(display);
    ASSERT_TRUE(tray.isValid());
    const bool docked = waitFor(
        [&] {
            const auto requests = tray.takeDockRequests();
            return std::any_of(requests.begin(), requests.end(),
                               [&](std::uint32_t window) { return tray.ownerOf(window) == pid; });
        },
        15000);
    EXPECT_TRUE(docked) << "the icon never asked the tray to dock it";
}

// The main window of the running Quorvel, once it is on the screen.
std::optional<X11Desktop::Client> mainWindowOf(const QByteArray& display, const QProcess& process) {
    const pid_t pid = static_cast<pid_t>(process.processId());
    std::optional<X11Desktop::Client> window;
    waitFor(
        [&] {
            for (const auto& client : X11Desktop(display).clients().value_or(std::vector<X11Desktop::Client>()))
                if (client.pid == pid)
                    window = client;
            return window.has_value();
        },
        30000);
    return window;
}

// Starts from the desktop's menu: a launcher of the test's own on the X server announces each start's startup
// sequence and hands the start its id.
class MenuStarts : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        if (display.isEmpty())
            GTEST_SKIP() << "needs an X server (DISPLAY)";
        ASSERT_TRUE(launcher.isValid());
    }

    // Starts `second` as the launcher starts a program, for a click at `time`; the id of its startup sequence.
    QByteArray launchSecond(std::uint32_t time,
                            QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
        static int sequence = 0;
        const QByteArray id = "fake-launcher-" + QByteArray::number(::getpid()) + "-org.quorvel.Quorvel.desktop-" +
                              QByteArray::number(++sequence) + "_TIME" + QByteArray::number(time);
        launcher.announce(id);
        environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(id));
        start(second, channels);
        return id;
    }

    // Whether the launcher saw the message that ends the startup sequence `id`.
    bool waitForRemove(const QByteArray& id, int milliseconds) {
        return waitFor(
            [&] {
                const auto messages = launcher.takeMessages();
                return std::find(messages.begin(), messages.end(), "remove: ID=" + id) != messages.end();
            },
            milliseconds);
    }

    // The time a window last gave the window manager, which Qt keeps on a window of its own where the manager reads
    // it there.
    std::optional<std::uint32_t> userTimeOf(std::uint32_t window) const {
        const auto timeWindow = launcher.value(window, "_NET_WM_USER_TIME_WINDOW").value_or(window);
        return launcher.value(timeWindow, "_NET_WM_USER_TIME");
    }

    const QByteArray display = qgetenv("DISPLAY");
    FakeLauncher launcher{display};
};

// Started again from the desktop's menu while it runs: the launcher's startup sequence is ended, not left to its
// time-out, and the running window takes the focus from the window the user worked in before the click, since it
// comes with the click's time. Without a window manager the server itself keeps that rule: a focus change stamped
// earlier than the last one is ignored.
TEST_F(MenuStarts, ASecondStartRaisesTheRunningWindowAndEndsItsStartup) {
    start(first);
    const auto window = mainWindowOf(display, first);
    ASSERT_TRUE(window) << "the main window never appeared";
    // A window manager keeps rules of its own for the focus; only the server's are checked.
    const bool bareServer = !X11Desktop(display).hasWindowManager();
    if (bareServer) {
        launcher.takeFocus();
        ASSERT_EQ(launcher.focus(), launcher.window());
    }
    const std::uint32_t click = launcher.serverTime();
    const QByteArray id = launchSecond(click);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_TRUE(waitForRemove(id, 10000)) << "the startup sequence was not ended";
    EXPECT_EQ(launcher.text(window->window, "_NET_STARTUP_ID"), id);
    // Stamped no earlier than the click (later where Qt has seen later events meanwhile).
    const auto userTime = userTimeOf(window->window);
    ASSERT_TRUE(userTime);
    EXPECT_GE(std::int32_t(*userTime - click), 0) << "stamped " << *userTime << ", the click was at " << click;
    if (bareServer) {
        EXPECT_TRUE(waitFor([&] { return launcher.focus() == window->window; }, 5000)) << "the focus stayed";
    }
}

// The time in a startup id is taken from whoever wrote it: one ahead of the server's clock is not Qt's to take, as a
// time from the future would leave the application's later focus and selection requests ignored. The sequence still
// ends.
TEST_F(MenuStarts, ALaunchTimeAheadOfTheServersClockIsNotTaken) {
    start(first);
    const auto window = mainWindowOf(display, first);
    ASSERT_TRUE(window) << "the main window never appeared";
    const std::uint32_t ahead = launcher.serverTime() + 3600 * 1000;
    const QByteArray id = launchSecond(ahead);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_TRUE(waitForRemove(id, 10000)) << "the startup sequence was not ended";
    const auto userTime = userTimeOf(window->window);
    ASSERT_TRUE(userTime);
    EXPECT_LT(std::int32_t(*userTime - ahead), 0) << "the time ahead was taken";
}

// A start that cannot hand over (the running one holds the lock but never answers) ends with status 1 and its
// sentence, and ends its startup sequence itself rather than leaving the busy cursor to the launcher's time-out.
TEST_F(MenuStarts, AStartThatCannotHandOverStillEndsItsStartup) {
    SingleInstance silent(runtimeFolder());
    ASSERT_TRUE(silent.claim());
    const QByteArray id = launchSecond(launcher.serverTime(), QProcess::SeparateChannels);
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError())
                    .contains(QStringLiteral("Quorvel is already running but does not answer; end that process, "
                                             "then start Quorvel again.")));
    EXPECT_TRUE(waitForRemove(id, 5000)) << "the startup sequence was not ended";
}

// The widths of the icons a window offers the window list (_NET_WM_ICON: width, height, then its pixels, for each).
std::vector<std::uint32_t> windowIconWidths(const QByteArray& display, std::uint32_t window) {
    std::vector<std::uint32_t> widths;
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const char name[] = "_NET_WM_ICON";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1 << 22), nullptr);
        if (reply) {
            const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            const std::size_t count = xcb_get_property_value_length(reply) / 4;
            for (std::size_t at = 0; at + 2 <= count; at += 2 + std::size_t(values[at]) * values[at + 1])
                widths.push_back(values[at]);
            free(reply);
        }
    }
    free(atom);
    xcb_disconnect(connection);
    return widths;
}

// The window list matches the main window to the installed entry by its class, and shows the brand icon.
TEST_F(EndToEnd, TheMainWindowCarriesTheEntrysClassAndTheBrandIcon) {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs an X server (DISPLAY)";
    const auto entry =
        DesktopEntry::read(QStringLiteral(QUORVEL_SOURCE_DIR "/packaging/org.quorvel.Quorvel.desktop.in"));
    ASSERT_TRUE(entry);
    start(first);
    const auto window = mainWindowOf(display, first);
    ASSERT_TRUE(window) << "the main window never appeared";
    EXPECT_EQ(window->wmClass, entry->startupWMClass);
    EXPECT_EQ(window->instance, QStringLiteral("quorvel"));
    const std::vector<std::uint32_t> widths = windowIconWidths(display, window->window);
    EXPECT_NE(std::find(widths.begin(), widths.end(), 256u), widths.end()) << widths.size() << " icons";
    EXPECT_NE(std::find(widths.begin(), widths.end(), 16u), widths.end()) << widths.size() << " icons";
}

// Started from a text console or an ssh session: one sentence on what is missing and status 1, not Qt's abort.
struct MissingDisplay {
    const char* name;
    const char* display; // null: DISPLAY unset
    const char* sentence;
    friend void PrintTo(const MissingDisplay& value, std::ostream* out) { *out << value.name; }
};

class WithoutDisplay : public EndToEnd, public ::testing::WithParamInterface<MissingDisplay> {};

TEST_P(WithoutDisplay, TheStartEndsWithStatusOneAndSaysWhatIsMissing) {
    const MissingDisplay& given = GetParam();
    if (given.display && QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + QString(given.display).mid(1)))
        GTEST_SKIP() << "an X server runs at " << given.display;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (given.display)
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(given.display));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORVEL_BINARY), {});
    ASSERT_TRUE(process.waitForFinished(15000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()).trimmed(), QString::fromUtf8(given.sentence));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, WithoutDisplay,
    ::testing::Values(MissingDisplay{"noDisplaySet", nullptr,
                                     "Quorvel needs a graphical desktop, and no display is set: DISPLAY and "
                                     "WAYLAND_DISPLAY are both empty."},
                      MissingDisplay{"noServerAtTheDisplay", ":487",
                                     "Quorvel cannot open the display :487 that DISPLAY names: no X server answers "
                                     "there."}),
    [](const auto& info) { return std::string(info.param.name); });

// A settings file Quorvel cannot use: the application still comes up with its window, hands a second start over,
// ends cleanly, and leaves what was there as it was. What it could read but not use is kept beside it byte for byte,
// and a show it did not load is told in a message over the window (a second window of the process).
struct BadSettings {
    const char* name;
    void (*arrange)(const QString& path);
    bool keptAside = false;
    bool told = true;
    friend void PrintTo(const BadSettings& value, std::ostream* out) { *out << value.name; }
};

class StartOverBadSettings : public EndToEnd, public ::testing::WithParamInterface<BadSettings> {};

TEST_P(StartOverBadSettings, ComesUpAndLeavesTheFileAsItWas) {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs an X server (DISPLAY) to see the window come up";
    ASSERT_TRUE(QFile::remove(settingsPath()));
    GetParam().arrange(settingsPath());
    const QFileInfo before(settingsPath());
    const QByteArray bytesBefore = before.isFile() && before.size() < 1024 * 1024 ? [&] {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }() : QByteArray();

    start(first);
    const pid_t pid = static_cast<pid_t>(first.processId());
    const auto shown = [&] {
        const auto clients = X11Desktop(display).clients();
        return clients && std::any_of(clients->begin(), clients->end(),
                                      [&](const X11Desktop::Client& client) { return client.pid == pid; });
    };
    ASSERT_TRUE(waitFor(shown, 30000)) << "the main window never appeared";
    if (GetParam().told) {
        const auto windows = [&] {
            const auto clients = X11Desktop(display).clients();
            return clients ? std::count_if(clients->begin(), clients->end(),
                                           [&](const X11Desktop::Client& client) { return client.pid == pid; })
                           : 0;
        };
        EXPECT_TRUE(waitFor([&] { return windows() >= 2; }, 30000)) << "no message over the main window";
    }
    start(second);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(first.waitForFinished(15000)) << "still running after SIGTERM";
    EXPECT_EQ(first.exitCode(), 0);

    const QFileInfo after(settingsPath());
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.isFile(), before.isFile());
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.permissions(), before.permissions());
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    if (!bytesBefore.isEmpty()) {
        EXPECT_EQ(bytesOf(settingsPath()), bytesBefore);
    }
    const QString kept = settingsPath() + QStringLiteral(".unreadable");
    EXPECT_EQ(QFileInfo::exists(kept), GetParam().keptAside);
    if (GetParam().keptAside) {
        EXPECT_EQ(bytesOf(kept), bytesBefore);
    }
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// One hundred guided actions as the program stores them.
QByteArray storedGuidedActions(int count) {
    QList<VisualAction> actions;
    for (int i = 0; i < count; ++i)
        actions.append(VisualAction(QStringLiteral("Page %1").arg(i), QStringLiteral("/page/%1").arg(i), QString(),
                                    VisualAction::Web{QUrl(webAddress)}));
    VarnelSettings settings;
    settings.setVisualActions(actions);
    return QJsonDocument(settings.toJsonObject().value(QStringLiteral("savedVisualActions")).toArray())
        .toJson(QJsonDocument::Compact);
}

void writeShow(const QString& path, const VarnelSettings& settings) {
    ASSERT_EQ(JsonFileStore(path).setData(QStringLiteral("varnel-settings-v1"), settings.toJson()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartOverBadSettings,
    ::testing::Values(
        BadSettings{"NamedPipe", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0); }},
        BadSettings{"LinkToADeviceThatNeverEnds",
                    [](const QString& path) { ASSERT_TRUE(QFile::link("/dev/urandom", path)); }},
        // A show on a drive not mounted yet: no first launch, whose presets would replace the link.
        BadSettings{"LinkToAFileNotThere",
                    [](const QString& path) {
                        ASSERT_TRUE(QFile::link(QFileInfo(path).absolutePath() + "/unmounted/show.json", path));
                    }},
        BadSettings{"OverTheSizeLimit",
                    [](const QString& path) {
                        QFile file(path);
                        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                        ASSERT_TRUE(file.resize(JsonFileStore::sizeLimit + 1));
                    }},
        // Not taken for a first launch, whose presets would be saved over it.
        BadSettings{"NotJson",
                    [](const QString& path) {
                        QFile file(path);
                        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                        file.write(R"({"varnel-settings-v1": {"object": {"port": 9000, "mappings": [)");
                    },
                    true},
        BadSettings{"AKeyTwice",
                    [](const QString& path) {
                        QFile file(path);
                        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                        file.write(R"({"varnel-settings-v1": {"object": {"port": 9000, "mappings": [], "port": 0}}})");
                    },
                    true},
        // The parser keeps the last copy: the list before it would be lost with the document and its copy.
        BadSettings{"AListThenANumberUnderOneKey",
                    [](const QString& path) {
                        writeFile(path, R"({"varnel-settings-v1": {"object": {"port": 9000, "mappings": [], )"
                                        R"("savedVisualActions": )" +
                                            storedGuidedActions(100) + R"(, "savedVisualActions": 5}}})");
                    },
                    true},
        BadSettings{"TheShowTwiceTheLastEmpty",
                    [](const QString& path) {
                        VarnelSettings settings;
                        settings.port = 9100;
                        writeFile(path, R"({"varnel-settings-v1": {"object": )" +
                                            QJsonDocument(settings.toJsonObject()).toJson(QJsonDocument::Compact) +
                                            R"(}, "varnel-settings-v1": {"object": {}}})");
                    },
                    true},
        BadSettings{"OverTheMappingLimit",
                    [](const QString& path) {
                        VarnelSettings settings;
                        settings.mappings.clear();
                        for (int i = 0; i < 200; ++i)
                            settings.mappings.append(Mapping(QStringLiteral("/cue/%1").arg(i), Action::keynoteNext));
                        writeShow(path, settings);
                    },
                    true},
        BadSettings{"OverTheGuidedActionLimit",
                    [](const QString& path) {
                        writeFile(path, R"({"varnel-settings-v1": {"object": {"port": 9000, "mappings": [], )"
                                        R"("savedVisualActions": )" +
                                            storedGuidedActions(2000) + R"(}}})");
                    },
                    true},
        // A first launch saves its presets: a file the user made read-only is not replaced.
        BadSettings{"ReadOnly",
                    [](const QString& path) {
                        writeFile(path, "{}\n");
                        ASSERT_TRUE(
                            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
                    },
                    false, false},
        // The superuser too: a folder the user made read-only is honoured like a read-only file.
        BadSettings{"InAReadOnlyFolder",
                    [](const QString& path) {
                        writeFile(path, "{}\n");
                        ASSERT_TRUE(QFile::setPermissions(QFileInfo(path).absolutePath(),
                                                          QFile::ReadOwner | QFile::ExeOwner));
                    },
                    false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char** argv) {
    // The programs started inherit no bus or desktop of the user's session.
    const IsolatedSession session;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // An X server resets when its last client leaves and refuses connections meanwhile: a connection of the tests'
    // own keeps it up between one program's end and the next start. It may itself come during a reset.
    xcb_connection_t* keeper = nullptr;
    for (int attempt = 0; !qEnvironmentVariableIsEmpty("DISPLAY") && attempt < 100; ++attempt) {
        keeper = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(keeper))
            break;
        xcb_disconnect(keeper);
        keeper = nullptr;
        QThread::msleep(50);
    }
    const int result = RUN_ALL_TESTS();
    if (keeper)
        xcb_disconnect(keeper);
    return result;
}
