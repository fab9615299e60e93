// Cues run by Quorvel itself on the shell (QuorvelHost: its window on the accessibility bus, the backends it installs
// on GNOME, its engine), against an installed GTK 3 key probe native on Wayland. What a cue costs is compared with a
// direct client of the desktop portal's keyboard on the same session, in the same minutes.

#include "gnome/GnomeSession.hpp"
#include "gnome/GnomeTestEnvironment.hpp"
#include "gnome/ProbeFiles.hpp"
#include "gnome/QuorvelHost.hpp"

#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/Portal/PortalRemoteDesktop.hpp"
#include "support/FakeKeyValueStore.hpp"
#include "support/RunTask.hpp"
#include "support/SavedEnvironment.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;
using State = PortalRemoteDesktop::State;

const QString probeID = QStringLiteral("org.quorvel.KeyProbe");
const QString gtk4ProbeID = QStringLiteral("org.quorvel.MenuProbe4");
// What a call on the accessibility bus costs Quorvel when the other side never answers: its time-out.
constexpr double busTimeOutMilliseconds = 2000;
// The longest a cue, a refusal or an answer of Quorvel's window during a cue may take here. Half the time-out: a
// loaded machine stays well inside it, a cue that waits on the bus for Quorvel's own window does not. What each costs
// beside the direct client is recorded as the test's properties.
constexpr double slowestMilliseconds = busTimeOutMilliseconds / 2;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// What the host said of one cue.
struct CueEnd {
    QString status;
    double milliseconds = 0;
    QString detail;
};

class GnomeHostedCues : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto& reason = GnomeTestEnvironment::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        ASSERT_TRUE(GnomeSession::turnOnAccessibility());
        ASSERT_TRUE(folder.isValid());
        log = folder.filePath(QStringLiteral("probe.log"));
        QDir().mkpath(folder.filePath(QStringLiteral("data/applications")));
        writeEntry(probeID, "Key Probe", QStringLiteral("key_probe.py"), log);
        writeEntry(gtk4ProbeID, "Menu Probe", QStringLiteral("gtk4_menus.py"),
                   folder.filePath(QStringLiteral("gtk4.log")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
        qputenv("GDK_BACKEND", "wayland");
        ASSERT_TRUE(waitUntil([&] { return accessibility.isEnabled(); }, 10s));
        // Long enough that a window that answers late is measured, not given up on.
        accessibility.setMessagingTimeout(20s);

        directClient = std::make_unique<PortalRemoteDesktop>(QDBusConnection::sessionBus(), &defaults);
        ASSERT_EQ(askForKeyboard([&] { directClient->requestKeyboard(); }, [&] { return directClient->state(); }),
                  State::on);
        startHost();
    }

    void TearDown() override {
        for (QProcess* process : {&host, &probe, &other, &gtk4, &answerer}) {
            process->kill();
            process->waitForFinished();
        }
        // The probe a launch started runs on its own.
        for (const auto& window : accessibility.topLevels().value_or(std::vector<AtSpiAccessibility::TopLevel>{})) {
            if (window.title == u"Probe")
                ::kill(window.pid, SIGTERM);
        }
    }

    void writeEntry(const QString& id, const QByteArray& name, const QString& script, const QString& logFile) {
        QFile entry(folder.filePath(QStringLiteral("data/applications/") + id + QStringLiteral(".desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/usr/bin/python3 " +
                    QFile::encodeName(ProbeFiles::path(script)) + " " + QFile::encodeName(logFile) + " Probe\n");
    }

    // Asks for a keyboard and answers the desktop's dialog as a user would; the state it settles in.
    State askForKeyboard(const std::function<void()>& request, const std::function<State()>& state) {
        EXPECT_TRUE(waitUntil([&] { return state() != State::checking; }, 20s));
        request();
        answerer.kill();
        answerer.waitForFinished();
        answerer.start(QString::fromLatin1(GnomeSession::python),
                       {ProbeFiles::path(QStringLiteral("answer_consent.py")), QStringLiteral("allow")});
        EXPECT_TRUE(waitUntil([&] { return state() != State::asking && state() != State::off; }, 60s));
        return state();
    }

    void startHost() {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        host.setProcessEnvironment(environment);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(QuorvelHost::flag)});
        ASSERT_TRUE(host.waitForStarted());
        ASSERT_TRUE(waitForHost(QStringLiteral("ready"), 30s));
        send(QStringLiteral("keys"));
        ASSERT_EQ(
            askForKeyboard([] {}, [&] { return hostSaid(QStringLiteral("keys on")) ? State::on : State::asking; }),
            State::on);
        ASSERT_TRUE(
            waitUntil([&] { return (hostApplication = accessibility.applicationElement(hostPid())) != nullptr; }, 30s))
            << "Quorvel's window is not on the accessibility bus";
    }

    pid_t hostPid() const { return pid_t(host.processId()); }

    void send(const QString& command) {
        host.write(command.toUtf8() + '\n');
        host.waitForBytesWritten();
    }

    // Reads what the host said; true once a line starts with `start`.
    bool hostSaid(const QString& start) {
        saidSoFar += QString::fromUtf8(host.readAllStandardOutput());
        const QStringList said = saidSoFar.split(u'\n');
        return std::any_of(said.begin(), said.end(), [&](const QString& line) { return line.startsWith(start); });
    }
    bool waitForHost(const QString& start, std::chrono::milliseconds timeout) {
        return waitUntil([&] { return hostSaid(start); }, timeout);
    }

    // Runs one cue in the host; while it runs, asks Quorvel's window over the accessibility bus and times its answer.
    CueEnd cue(const QString& command, double* answerMilliseconds = nullptr) {
        saidSoFar.clear();
        send(command);
        QElapsedTimer answered;
        answered.start();
        const auto title = accessibility.attribute(hostApplication, AccessibilityAttribute::title);
        if (answerMilliseconds)
            *answerMilliseconds = std::holds_alternative<QString>(title) ? answered.nsecsElapsed() / 1e6 : 1e9;
        if (!waitForHost(QStringLiteral("cue\t"), 60s))
            return {QStringLiteral("no record"), 0, saidSoFar};
        for (const QString& line : saidSoFar.split(u'\n')) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() == 4 && fields[0] == u"cue")
                return {fields[1], fields[2].toDouble(), fields[3]};
        }
        return {};
    }

    // A key press and release through the direct client, in milliseconds: the median of a few.
    double directKeyMilliseconds() {
        constexpr int keyF20 = 190; // a key nothing binds
        std::vector<double> times;
        auto bus = QDBusConnection::sessionBus();
        for (int round = 0; round < 20; ++round) {
            QElapsedTimer timer;
            timer.start();
            for (const uint pressed : {1u, 0u}) {
                auto call = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                    QStringLiteral("org.freedesktop.portal.RemoteDesktop"), QStringLiteral("NotifyKeyboardKeycode"));
                call.setArguments({QDBusObjectPath(directClient->sessionHandle()), QVariantMap(), keyF20, pressed});
                EXPECT_EQ(bus.call(call).type(), QDBusMessage::ReplyMessage);
            }
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        return median(times);
    }

    pid_t frontPid() {
        for (const auto& window : accessibility.topLevels().value_or(std::vector<AtSpiAccessibility::TopLevel>{})) {
            if (window.active)
                return window.pid;
        }
        return 0;
    }

    QStringList lines() const {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    // The probe started as a user starts it, in front once its window has the keyboard focus.
    void startProbe() {
        probe.start(QString::fromLatin1(GnomeSession::python),
                    {ProbeFiles::path(QStringLiteral("key_probe.py")), log, "Probe"});
        ASSERT_TRUE(probe.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return frontPid() == pid_t(probe.processId()); }, 30s));
        ASSERT_TRUE(waitUntil([&] { return lines().contains(QStringLiteral("focus")); }, 10s));
    }

    SavedEnvironment savedEnvironment{"XDG_DATA_HOME", "GDK_BACKEND"};
    QTemporaryDir folder;
    QString log;
    AtSpiAccessibility accessibility;
    FakeKeyValueStore defaults;
    std::unique_ptr<PortalRemoteDesktop> directClient;
    QProcess host;
    QProcess probe;
    QProcess other;
    QProcess gtk4;
    QProcess answerer;
    QString saidSoFar;
    AccessibilityElementRef hostApplication;
};

// Key cues to the application in front reach it, none waiting on the bus for Quorvel's own window, and that window
// answers the accessibility bus while each runs.
TEST_F(GnomeHostedCues, KeysReachTheApplicationInFrontWithoutWaitingOnTheBusWhileTheWindowAnswers) {
    startProbe();
    const double direct = directKeyMilliseconds();
    std::vector<double> cues, answers;
    const std::vector<std::pair<int, QString>> keys = {{0, "a"}, {1, "s"}, {2, "d"}, {3, "f"}, {5, "g"}};
    for (const auto& [code, name] : keys) {
        double answer = 0;
        const CueEnd end = cue(QStringLiteral("key %1 %2").arg(probeID).arg(code), &answer);
        EXPECT_EQ(end.status.toStdString(), "Completed") << end.detail.toStdString();
        cues.push_back(end.milliseconds);
        answers.push_back(answer);
        EXPECT_TRUE(waitUntil([&] { return lines().contains(QStringLiteral("key ") + name); }, 10s))
            << name.toStdString();
    }
    EXPECT_EQ(lines().filter(QRegularExpression(QStringLiteral("^key [a-z]$"))),
              (QStringList{"key a", "key s", "key d", "key f", "key g"}));
    const double slowestAnswer = *std::max_element(answers.begin(), answers.end());
    RecordProperty("direct_key_ms", QString::number(direct, 'f', 2).toStdString());
    RecordProperty("median_cue_ms", QString::number(median(cues), 'f', 2).toStdString());
    RecordProperty("median_answer_ms", QString::number(median(answers), 'f', 2).toStdString());
    RecordProperty("slowest_answer_ms", QString::number(slowestAnswer, 'f', 2).toStdString());
    const double slowestCue = *std::max_element(cues.begin(), cues.end());
    EXPECT_LT(slowestCue, slowestMilliseconds) << "cue " << slowestCue << " ms, direct " << direct << " ms";
    EXPECT_LT(slowestAnswer, slowestMilliseconds) << "answer " << slowestAnswer << " ms";
}

// An application a cue starts comes up in front: its record is Completed as soon as it is seen there.
TEST_F(GnomeHostedCues, AnApplicationACueStartsIsCompletedOnceItIsSeenInFront) {
    const double sent = ProbeFiles::monotonicMilliseconds();
    const CueEnd end = cue(QStringLiteral("open ") + probeID);
    EXPECT_EQ(end.status.toStdString(), "Completed") << end.detail.toStdString();
    // The probe tells when it came to the front on the same monotonic clock.
    QStringList active;
    ASSERT_TRUE(waitUntil([&] { return !(active = lines().filter(QStringLiteral("active at "))).isEmpty(); }, 10s));
    const double inFront = active.front().mid(10).toDouble() - sent;
    // Seen at the next look after it came up: a slow launch may take twice as long, never much more.
    RecordProperty("completed_ms", QString::number(end.milliseconds, 'f', 1).toStdString());
    RecordProperty("in_front_ms", QString::number(inFront, 'f', 1).toStdString());
    EXPECT_LE(end.milliseconds, 2 * inFront + slowestMilliseconds)
        << "Completed after " << end.milliseconds << " ms, in front after " << inFront << " ms";
    const CueEnd key = cue(QStringLiteral("key %1 0").arg(probeID));
    EXPECT_EQ(key.status.toStdString(), "Completed") << key.detail.toStdString();
}

// A cue that needs a running application behind another brought forward is refused at once, naming it.
TEST_F(GnomeHostedCues, CuesForARunningApplicationBehindAnotherAreRefusedAtOnceNamingIt) {
    startProbe();
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    other.setProcessEnvironment(environment);
    other.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(GnomeTestEnvironment::qtProbeFlag), folder.filePath(QStringLiteral("other.log")),
                 QStringLiteral("Other")});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return frontPid() == pid_t(other.processId()); }, 30s));
    const QString refusal = QStringLiteral("This desktop does not let Quorvel bring Key Probe forward. Bring Key Probe "
                                           "to the front yourself, then run the cue again.");
    for (const QString& command : {QStringLiteral("open ") + probeID, QStringLiteral("key %1 0").arg(probeID),
                                   QStringLiteral("menu %1 File|Quit").arg(probeID)}) {
        const CueEnd end = cue(command);
        RecordProperty(command.section(u' ', 0, 0).toStdString() + "_refused_ms",
                       QString::number(end.milliseconds, 'f', 1).toStdString());
        EXPECT_EQ(end.status.toStdString(), "Failed") << command.toStdString();
        EXPECT_EQ(end.detail.toStdString(), refusal.toStdString()) << command.toStdString();
        EXPECT_LT(end.milliseconds, slowestMilliseconds) << command.toStdString() << ": " << end.milliseconds << " ms";
    }
    EXPECT_TRUE(lines().filter(QStringLiteral("key ")).isEmpty());
}

// A GTK 4 menu bar shows only its top titles on the accessibility bus: a menu cue for it, in front, is refused at once
// with that reason, and no item is chosen.
TEST_F(GnomeHostedCues, AMenuCueForAGtk4MenuBarIsRefusedAtOnceWithTheReason) {
    const QString gtk4Log = folder.filePath(QStringLiteral("gtk4.log"));
    gtk4.start(QString::fromLatin1(GnomeSession::python),
               {ProbeFiles::path(QStringLiteral("gtk4_menus.py")), gtk4Log, QStringLiteral("Probe")});
    ASSERT_TRUE(gtk4.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return frontPid() == pid_t(gtk4.processId()); }, 30s));
    const CueEnd end = cue(QStringLiteral("menu %1 File|Save").arg(gtk4ProbeID));
    RecordProperty("gtk4_refused_ms", QString::number(end.milliseconds, 'f', 1).toStdString());
    EXPECT_EQ(end.status.toStdString(), "Failed");
    EXPECT_EQ(end.detail.toStdString(),
              "GTK 4 menu bars cannot be read over accessibility: this app’s shows only its top titles there, so its "
              "items cannot be pressed. Use a keyboard shortcut instead.");
    EXPECT_LT(end.milliseconds, slowestMilliseconds) << end.milliseconds << " ms";
    QFile file(gtk4Log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("pressed"));
}

} // namespace
