#include "wayland/SharedSessions.hpp"
#include "wayland/SwaySession.hpp"

#include "Platform/Gui/GuiApplications.hpp"
#include "Platform/Gui/GuiKeyboard.hpp"
#include "Platform/Keys/KeyCodeTable.hpp"
#include "Platform/Keys/ShortcutText.hpp"
#include "Platform/Wayland/Sway/SwayWindows.hpp"
#include "Platform/Wayland/Sway/WlrootsVirtualKeyboard.hpp"
#include "Platform/Wayland/WaylandApplications.hpp"
#include "VarnelCore/Mappings.hpp"
#include "support/RunTask.hpp"
#include "support/SavedEnvironment.hpp"
#include "support/XdgFolders.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr quint16 keyS = 1;

// One sway serves every test of the run; each test opens its own probes and closes them.
SwaySession& session() {
    return SharedSessions::sway();
}

class Sway : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().failure().isEmpty())
            GTEST_SKIP() << "no headless sway: " << session().failure().toStdString();
        session().enter();
        windows = std::make_shared<SwayWindows>(session().ipcSocket());
        applications = std::make_unique<WaylandApplications>(windows);
    }

    // The window of the process, once sway shows it.
    std::optional<DesktopWindow> windowOf(pid_t pid, std::chrono::milliseconds within = 10s) {
        QDeadlineTimer deadline(within);
        do {
            for (const DesktopWindow& window : windows->windows().value_or(std::vector<DesktopWindow>{})) {
                if (window.pid == pid)
                    return window;
            }
            usleep(20000);
        } while (!deadline.hasExpired());
        return std::nullopt;
    }

    // Waits until sway says the process's window has the focus.
    bool focusedWithin(pid_t pid, std::chrono::milliseconds within = 10s) {
        QDeadlineTimer deadline(within);
        do {
            const auto window = windowOf(pid, 0ms);
            if (window && window->focused)
                return true;
            usleep(20000);
        } while (!deadline.hasExpired());
        return false;
    }

    // A Qt client of this sway that reads its windows as Quorvel does.
    QProcessEnvironment listerEnvironment() const {
        QProcessEnvironment environment = session().clientEnvironment(false);
        environment.insert(QStringLiteral("SWAYSOCK"), QString::fromLocal8Bit(session().ipcSocket()));
        return environment;
    }

    std::shared_ptr<SwayWindows> windows;
    std::unique_ptr<WaylandApplications> applications;
};

class SwayProbes : public Sway, public ::testing::WithParamInterface<Probe::Kind> {};
using SwayKeyProbes = SwayProbes;

TEST_P(SwayKeyProbes, KeysWithModifiersReachTheWindowInFrontAndNoOtherProcess) {
    // Made before the window opens, as the application makes it at start-up.
    GuiKeyboard keyboard(std::make_unique<WlrootsVirtualKeyboard>(windows));
    if (const auto unavailable = keyboard.unavailableReason())
        FAIL() << unavailable->toStdString();
    Probe probe(session().clientEnvironment(Probe::isXwayland(GetParam())), GetParam(), QStringLiteral("keys"));
    ASSERT_TRUE(probe.waitFor(QStringLiteral("shown"))) << probe.lines().join(u'|').toStdString();
    ASSERT_TRUE(focusedWithin(probe.pid()));

    const auto down = keyboard.createKeyEvent(keyS, true);
    const auto up = keyboard.createKeyEvent(keyS, false);
    ASSERT_TRUE(down && up);
    down->setFlags(KeyCodeTable::controlFlag | KeyCodeTable::shiftFlag);
    up->setFlags(down->flags());
    // Another process is not in front: nothing is sent to it.
    keyboard.sendToProcess(*down, getpid());
    keyboard.sendToProcess(*up, getpid());
    keyboard.sendToProcess(*down, probe.pid());
    keyboard.sendToProcess(*up, probe.pid());
    EXPECT_TRUE(probe.waitFor(QStringLiteral("key s ctrl+shift"))) << probe.lines().join(u'|').toStdString();

    // The modifiers were let go with the key: a plain key arrives plain.
    const auto plainDown = keyboard.createKeyEvent(keyS, true);
    const auto plainUp = keyboard.createKeyEvent(keyS, false);
    keyboard.sendToProcess(*plainDown, probe.pid());
    keyboard.sendToProcess(*plainUp, probe.pid());
    EXPECT_TRUE(probe.waitFor(QStringLiteral("key s -"))) << probe.lines().join(u'|').toStdString();
    EXPECT_EQ(probe.lines().filter(QRegularExpression(QStringLiteral("^key s "))).size(), 2);
}

TEST_P(SwayProbes, BringingForwardFocusesTheApplicationAndHidingTakesItAway) {
    Probe target(session().clientEnvironment(Probe::isXwayland(GetParam())), GetParam(), QStringLiteral("target"));
    ASSERT_TRUE(target.waitFor(QStringLiteral("shown")));
    ASSERT_TRUE(focusedWithin(target.pid()));
    Probe other(session().clientEnvironment(false), Probe::Kind::gtkNative, QStringLiteral("other"));
    ASSERT_TRUE(other.waitFor(QStringLiteral("shown")));
    ASSERT_TRUE(focusedWithin(other.pid()));

    const auto application = applications->withPid(target.pid());
    ASSERT_TRUE(application);
    EXPECT_FALSE(application->isActive());
    EXPECT_EQ(applications->whyCannotActivate(application), std::nullopt);
    ASSERT_TRUE(applications->activate(application, false));
    // GTK on Wayland does not always report a focus it gains from the compositor; sway's own word is checked below.
    if (GetParam() != Probe::Kind::gtkNative) {
        EXPECT_TRUE(target.waitFor(QStringLiteral("focus")));
    }
    EXPECT_TRUE(focusedWithin(target.pid()));
    const auto front = applications->frontmost();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier(), target.pid());

    ASSERT_TRUE(applications->hide(application));
    EXPECT_TRUE(application->isMinimized());
    ASSERT_TRUE(applications->unhide(application));
    EXPECT_FALSE(application->isMinimized());
}

// The handoff's question on Wayland: which window fills the audience output, on top, and whose it is.
TEST_P(SwayProbes, TheWindowListNamesTheFullScreenWindowOnTheSecondOutputWithItsProcessAndTitle) {
    const QString title = QStringLiteral("listed-") + QString::fromLatin1(probeKindName(GetParam()));
    Probe probe(session().clientEnvironment(Probe::isXwayland(GetParam())), GetParam(), title);
    ASSERT_TRUE(probe.waitFor(QStringLiteral("shown")));
    const auto window = windowOf(probe.pid());
    ASSERT_TRUE(window);
    ASSERT_TRUE(windows->command("[con_id=" + QByteArray::number(window->id) +
                                 "] move container to output HEADLESS-2, fullscreen enable"));

    const auto front = secondOutputFront(listerEnvironment(), QStringLiteral("sway"), title);
    ASSERT_TRUE(front.failure.isEmpty()) << front.failure.toStdString();
    // Qt's own second screen, right of the first: the list's bounds are in Qt's coordinates.
    EXPECT_EQ(front.screen, QRectF(1280, 0, 1024, 768));
    EXPECT_EQ(front.bounds, front.screen);
    EXPECT_EQ(front.pid, probe.pid());
    EXPECT_EQ(front.title, title);
    EXPECT_EQ(quint64(front.number), window->id);
}

// The mask is found by its title before it is shown, and is then the window on top of its output under that number,
// so the handoff can tell it from ZEDI's output.
TEST_F(Sway, TheMaskIsFoundByItsTitleBeforeItIsShownAndKeepsItsNumberOnTop) {
    const auto front = secondOutputFront(listerEnvironment(), QStringLiteral("sway"), QStringLiteral("--mask"));
    ASSERT_TRUE(front.failure.isEmpty()) << front.failure.toStdString();
    EXPECT_GT(front.numberBeforeShown, 0);
    EXPECT_EQ(front.number, front.numberBeforeShown);
    EXPECT_EQ(front.bounds, front.screen);
}

// A deck of two slides, as a flat file the office opens and presents at once.
const char* flatDeck = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3"
 office:mimetype="application/vnd.oasis.opendocument.presentation"><office:body><office:presentation>
 <draw:page draw:name="one"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="3cm">
  <draw:text-box><text:p>One</text:p></draw:text-box></draw:frame></draw:page>
 <draw:page draw:name="two"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="3cm">
  <draw:text-box><text:p>Two</text:p></draw:text-box></draw:frame></draw:page>
</office:presentation></office:body></office:document>
)";

// LibreOffice native on Wayland (its GTK 3 toolkit, a profile and HOME of its own) presenting on two outputs: the
// handoff finds the slide show as the front window of the second output, owned by the process the workspace knows as
// Impress.
TEST_F(Sway, ImpressNativeOnWaylandShowsItsSlideShowAsTheFrontWindowOfTheSecondOutput) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() ||
        !QFileInfo::exists(QStringLiteral("/usr/lib/libreoffice/program/libvclplug_gtk3lo.so")))
        GTEST_SKIP() << "no LibreOffice with its GTK 3 toolkit";
    QTemporaryDir folder;
    QFile deck(folder.filePath(QStringLiteral("deck.fodp")));
    ASSERT_TRUE(deck.open(QIODevice::WriteOnly) && deck.write(flatDeck) > 0);
    deck.close();
    QProcessEnvironment environment = session().clientEnvironment(false);
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gtk3"));
    QProcess office;
    office.setProcessEnvironment(environment);
    office.setStandardOutputFile(QProcess::nullDevice());
    office.setStandardErrorFile(QProcess::nullDevice());
    // Its own process group: the office is a launcher's child, and all of it goes with the test.
    office.setChildProcessModifier([] { setpgid(0, 0); });
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("--norestore"), QStringLiteral("--nologo"), QStringLiteral("--nolockcheck"),
                  QStringLiteral("-env:UserInstallation=") +
                      QUrl::fromLocalFile(folder.filePath(QStringLiteral("profile"))).toString(),
                  QStringLiteral("--show"), deck.fileName()});
    ASSERT_TRUE(office.waitForStarted());
    const auto stop = qScopeGuard([&] {
        ::kill(-pid_t(office.processId()), SIGKILL);
        office.waitForFinished();
    });

    // A slow first start of the office may outlast one reading; each waits for the show to come to the front.
    SecondOutputFront front;
    QDeadlineTimer deadline(120s);
    do {
        front = secondOutputFront(listerEnvironment(), QStringLiteral("sway"), QStringLiteral("Presenting: deck"));
    } while (!front.failure.isEmpty() && !deadline.hasExpired());
    ASSERT_TRUE(front.failure.isEmpty()) << front.failure.toStdString();
    EXPECT_EQ(front.bounds, front.screen);
    const auto impress = applications->withPid(pid_t(front.pid));
    ASSERT_TRUE(impress);
    EXPECT_EQ(impress->desktopEntryId(), presenterApplicationID);
}

INSTANTIATE_TEST_SUITE_P(Probes, SwayProbes,
                         ::testing::Values(Probe::Kind::gtkNative, Probe::Kind::gtkXwayland, Probe::Kind::qtNative,
                                           Probe::Kind::qtXwayland),
                         [](const auto& info) { return std::string(probeKindName(info.param)); });
INSTANTIATE_TEST_SUITE_P(Probes, SwayKeyProbes,
                         ::testing::Values(Probe::Kind::gtkNative, Probe::Kind::gtkXwayland, Probe::Kind::qtNative,
                                           Probe::Kind::qtXwayland),
                         [](const auto& info) { return std::string(probeKindName(info.param)); });

// A stored key position types on each layout what the user's own keyboard types there, and a character recorded
// with AltGr goes with AltGr where the layout has it there: the window reads our keys with the session's keymap.
struct LayoutKeys {
    const char* layout;
    const char* zShown;      // how Ctrl and the key a US keyboard calls Z read on this layout
    const char* zPosition;   // what they deliver
    quint16 atKey;           // where this layout's AltGr types "@" (the Q position where it has none)
    const char* atShown;     // how that shortcut stored as "@" reads
    const char* atDelivered; // what it delivers
    friend void PrintTo(const LayoutKeys& value, std::ostream* out) { *out << value.layout; }
};

class SwayLayouts : public Sway, public ::testing::WithParamInterface<LayoutKeys> {};

TEST_P(SwayLayouts, KeyPositionsTypeWhatTheLayoutTypesThereAndAltGrReachesTheWindow) {
    // The session's configured layout: this headless sway's seat has no keyboard of its own to tell it.
    SavedEnvironment saved({"XKB_DEFAULT_LAYOUT"});
    qputenv("XKB_DEFAULT_LAYOUT", GetParam().layout);
    GuiKeyboard keyboard(std::make_unique<WlrootsVirtualKeyboard>(windows));
    if (const auto unavailable = keyboard.unavailableReason())
        FAIL() << unavailable->toStdString();
    Probe probe(session().clientEnvironment(false), Probe::Kind::gtkNative, QStringLiteral("layout"));
    ASSERT_TRUE(probe.waitFor(QStringLiteral("shown"))) << probe.lines().join(u'|').toStdString();
    ASSERT_TRUE(focusedWithin(probe.pid()));

    const auto send = [&](const RecordedShortcut& shortcut) {
        const auto down = keyboard.createKeyEvent(shortcut.key, true);
        const auto up = keyboard.createKeyEvent(shortcut.key, false);
        ASSERT_TRUE(down && up);
        down->setFlags(ShortcutText::flagsToSend(shortcut, keyboard.layout()));
        up->setFlags(down->flags());
        keyboard.sendToProcess(*down, probe.pid());
        keyboard.sendToProcess(*up, probe.pid());
    };
    // Each shortcut reads, with the keyboard's own layout, what the window then receives.
    const RecordedShortcut zPosition{6, KeyCodeTable::controlFlag, QStringLiteral("⌃Z")};
    EXPECT_EQ(ShortcutText::display(zPosition, keyboard.layout()), QString::fromUtf8(GetParam().zShown));
    send(zPosition);
    EXPECT_TRUE(probe.waitFor(QString::fromLatin1(GetParam().zPosition))) << probe.lines().join(u'|').toStdString();
    const RecordedShortcut at{GetParam().atKey, 0, QStringLiteral("@")};
    EXPECT_EQ(ShortcutText::display(at, keyboard.layout()), QString::fromUtf8(GetParam().atShown));
    send(at);
    EXPECT_TRUE(probe.waitFor(QString::fromLatin1(GetParam().atDelivered))) << probe.lines().join(u'|').toStdString();
    // AltGr was let go with the key: the next key arrives plain.
    send(RecordedShortcut{1, 0, QStringLiteral("S")});
    EXPECT_TRUE(probe.waitFor(QStringLiteral("key s -"))) << probe.lines().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, SwayLayouts,
                         ::testing::Values(LayoutKeys{"us", "Ctrl+Z", "key z ctrl", 0x0C, "Q", "key q -"},
                                           LayoutKeys{"de", "Ctrl+Y", "key y ctrl", 0x0C, "AltGr+@", "key at -"},
                                           LayoutKeys{"fr", "Ctrl+W", "key w ctrl", 0x1D, "AltGr+@", "key at -"}),
                         [](const auto& info) { return std::string(info.param.layout); });

// An installed application whose process runs without any window.
class SwayWindowless : public Sway {
protected:
    void SetUp() override {
        Sway::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(folder.isValid());
        // Named for this run alone: another run's processes are this user's too.
        program = folder.filePath(idleName());
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The shell itself waits, so the process keeps the script's name.
        script.write("#!/bin/sh\nread line\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(folder.filePath(QStringLiteral("data/applications")));
        location = folder.filePath(QStringLiteral("data/applications/org.example.Idle.desktop"));
        QFile entry(location);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Idle\nExec=" + QFile::encodeName(program) + "\n");
        entry.close();
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    }
    void TearDown() override {
        if (running.state() != QProcess::NotRunning) {
            running.kill();
            running.waitForFinished();
        }
        qputenv("XDG_DATA_HOME", savedDataHome);
    }

    static QString idleName() { return QStringLiteral("qv-idle-%1").arg(getpid()); }

    // How many processes run the program now.
    int copies() const {
        QProcess pgrep;
        pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-c"), QStringLiteral("-x"), idleName()});
        pgrep.waitForFinished();
        return pgrep.readAllStandardOutput().trimmed().toInt();
    }

    QTemporaryDir folder;
    QString program;
    QString location;
    QByteArray savedDataHome;
    QProcess running;
};

TEST_F(SwayWindowless, ARunningApplicationWithoutAWindowIsNotStartedAgainAndCannotComeForward) {
    running.start(program, {});
    ASSERT_TRUE(running.waitForStarted());
    QDeadlineTimer deadline(5s);
    while (applications->running(QStringLiteral("org.example.Idle")).empty() && !deadline.hasExpired())
        usleep(20000);
    const auto found = applications->running(QStringLiteral("org.example.Idle"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->processIdentifier(), pid_t(running.processId()));

    GuiApplications workspace(std::make_unique<WaylandApplications>(windows));
    const auto opened = runTask(workspace.openApplication(location, true), {.timeout = 10s});
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->processIdentifier(), pid_t(running.processId()));
    EXPECT_EQ(copies(), 1);
    EXPECT_EQ(workspace.whyCannotActivate(opened),
              QStringLiteral("Idle is running but shows no window Quorvel can bring forward."));
}

// An entry with no StartupWMClass whose launcher script runs its program under another name: the program is the
// entry's once started from it, so a second cue brings it forward instead of starting another copy.
TEST_F(SwayWindowless, AnApplicationStartedThroughALauncherScriptIsTheEntrysAndStartsOnce) {
    const QString title = QStringLiteral("launched-%1").arg(getpid());
    QByteArray script = "#!/bin/sh\nexec env -i";
    for (const QString& setting : session().clientEnvironment(false).toStringList())
        script += " '" + setting.toUtf8() + "'";
    script +=
        " '" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "' --qt-probe " + title.toUtf8() + "\n";
    const QString launcher = folder.filePath(QStringLiteral("qv-launch-%1").arg(getpid()));
    QFile file(launcher);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString launched = folder.filePath(QStringLiteral("data/applications/org.example.Launched.desktop"));
    QFile entry(launched);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Launched\nExec=" + QFile::encodeName(launcher) + "\n");
    entry.close();
    const auto probes = [&] {
        const auto all = windows->windows().value_or(std::vector<DesktopWindow>{});
        return std::count_if(all.begin(), all.end(), [&](const DesktopWindow& w) { return w.title == title; });
    };

    GuiApplications workspace(std::make_unique<WaylandApplications>(windows));
    const auto first = runTask(workspace.openApplication(launched, true), {.timeout = 40s});
    ASSERT_TRUE(first);
    const auto stop = qScopeGuard([&] { ::kill(first->processIdentifier(), SIGTERM); });
    EXPECT_EQ(first->desktopEntryId(), QStringLiteral("org.example.Launched"));
    const auto window = windowOf(first->processIdentifier());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, title);

    const auto second = runTask(workspace.openApplication(launched, true), {.timeout = 40s});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->processIdentifier(), first->processIdentifier());
    EXPECT_TRUE(focusedWithin(first->processIdentifier()));
    EXPECT_EQ(probes(), 1);
}

// The mask on the second output: sway shows it full screen there, over the whole output.
TEST_F(Sway, TheMaskCoversTheChosenOutput) {
    Probe mask(session().clientEnvironment(false), Probe::Kind::mask, QStringLiteral("HEADLESS-2"));
    ASSERT_TRUE(mask.waitFor(QStringLiteral("shown"))) << mask.lines().join(u'|').toStdString();

    // The output the mask's workspace is on, and the mask's own node there.
    QJsonObject maskNode, output;
    std::function<void(const QJsonObject&, const QJsonObject&)> walk = [&](const QJsonObject& node,
                                                                           const QJsonObject& owner) {
        const QJsonObject here = node.value(QLatin1String("type")).toString() == QLatin1String("output") ? node : owner;
        if (node.value(QLatin1String("pid")).toInteger() == mask.pid()) {
            maskNode = node;
            output = here;
        }
        for (const auto& key : {QLatin1String("nodes"), QLatin1String("floating_nodes")})
            for (const QJsonValue& child : node.value(key).toArray())
                walk(child.toObject(), here);
    };
    QDeadlineTimer deadline(5s);
    do {
        QProcess tree;
        tree.setProcessEnvironment(session().clientEnvironment(false));
        tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-s"), QString::fromLocal8Bit(session().ipcSocket()),
                                               QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
        tree.waitForFinished();
        walk(QJsonDocument::fromJson(tree.readAllStandardOutput()).object(), {});
        if (maskNode.value(QLatin1String("fullscreen_mode")).toInt() == 1)
            break;
        usleep(20000);
    } while (!deadline.hasExpired());
    EXPECT_EQ(output.value(QLatin1String("name")).toString(), QStringLiteral("HEADLESS-2"));
    EXPECT_EQ(maskNode.value(QLatin1String("fullscreen_mode")).toInt(), 1);
    EXPECT_EQ(maskNode.value(QLatin1String("rect")).toObject(), output.value(QLatin1String("rect")).toObject());
}

} // namespace
