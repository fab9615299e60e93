#include "x11/KeyRecorder.hpp"
#include "x11/TestWindowManager.hpp"

#include "Executors/VisualAutomation.hpp"
#include "Pages/Builder/RecorderButton.hpp"
#include "Platform/Gui/GuiApplications.hpp"
#include "Platform/Gui/GuiKeyboard.hpp"
#include "Platform/Gui/GuiPlatform.hpp"
#include "Platform/Keys/KeyCodeTable.hpp"
#include "Platform/Keys/ShortcutText.hpp"
#include "Platform/Platform.hpp"
#include "Platform/PlatformError.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Platform/Xdg/XdgAutostart.hpp"
#include "VarnelCore/VisualAction.hpp"
#include "support/RunTask.hpp"
#include "support/XdgFolders.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

enum class Manager { none, openbox };

std::string managerName(Manager manager) {
    return manager == Manager::openbox ? "Openbox" : "Bare";
}

const QString recorderID = QStringLiteral("org.quorvel.KeyRecorder");

// Why a case for `manager` cannot run on this run's display, if it cannot.
std::optional<std::string> cannotRunWith(Manager manager) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return "needs a real X server (DISPLAY)";
    if (manager == Manager::openbox && TestWindowManager::requested() != u"openbox")
        return "runs with QUORVEL_TEST_WINDOW_MANAGER=openbox";
    if (manager == Manager::none && X11Desktop(qgetenv("DISPLAY")).hasWindowManager())
        return "runs without a window manager";
    return std::nullopt;
}

// The operator's own window in front, counting the keys it gets.
class OperatorWindow : public QWidget {
public:
    OperatorWindow() {
        setWindowTitle(QStringLiteral("Quorvel operator"));
        setGeometry(700, 500, 400, 300);
    }
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void keyReleaseEvent(QKeyEvent*) override { ++keys; }
};

// The X11 host services installed as the application installs them, the key recorder as an installed application,
// bare or under a real window manager (openbox, which the test process starts; see TestWindowManager).
class X11Host : public XdgFolders, public ::testing::WithParamInterface<Manager> {
protected:
    void SetUp() override {
        if (const auto why = cannotRunWith(manager()))
            GTEST_SKIP() << *why;
        ASSERT_EQ(X11Desktop(qgetenv("DISPLAY")).hasWindowManager(), manager() == Manager::openbox)
            << "openbox did not start (scripts/setup installs it)";
        keysFile = root.filePath("keys.txt");
        const QString exec = XdgAutostart::execValue(QCoreApplication::applicationFilePath()) + ' ' +
                             KeyRecorder::flag + ' ' + XdgAutostart::execValue(keysFile);
        location = entry(home, recorderID,
                         "Type=Application\nName=Key Recorder\nExec=" + exec.toUtf8() +
                             "\nStartupWMClass=" + KeyRecorder::wmClass + "\n");

        BackendSet backends = selectBackends(SessionKind::x11);
        workspace = std::make_unique<GuiApplications>(std::move(backends.applications));
        keyboard = std::make_unique<GuiKeyboard>(std::move(backends.keys));
        platform().setApplications(*workspace);
        platform().setSyntheticKeyboard(*keyboard);
        installed = true;

        operatorWindow.show();
        bringOperatorForward();
    }

    void TearDown() override {
        if (installed) {
            for (const auto& application : workspace->runningApplications(recorderID))
                ::kill(application->processIdentifier(), SIGTERM);
            EXPECT_TRUE(QTest::qWaitFor([&] { return workspace->runningApplications(recorderID).empty(); }, 10000));
            platform().setApplications(previousApplications);
            platform().setSyntheticKeyboard(previousKeyboard);
        }
        operatorWindow.hide();
    }

    Manager manager() const { return GetParam(); }

    // Through the workspace: Qt's own request carries its last event time, which the server refuses once a later
    // focus change happened.
    void bringOperatorForward() {
        // A window manager that just started may take a while on a loaded machine.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&operatorWindow, 15000));
        workspace->activateSelf();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&operatorWindow, 10000)) << describe();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frontPid() == getpid(); }, 10000)) << describe();
    }

    std::string describe() const {
        const X11Desktop desktop(qgetenv("DISPLAY"));
        std::string text = "active " + std::to_string(desktop.activeWindow().value_or(0)) + " operator " +
                           std::to_string(operatorWindow.winId()) + "; clients:";
        for (const auto& client : desktop.clients().value_or(std::vector<X11Desktop::Client>{}))
            text += " " + std::to_string(client.window) + "/" + std::to_string(client.pid) + "/" +
                    client.wmClass.toStdString();
        return text;
    }

    pid_t frontPid() {
        const auto front = workspace->activeApplication();
        return front ? front->processIdentifier() : 0;
    }

    // Launched through its desktop entry, as a cue's "open the app" does.
    RunningApplicationRef launchRecorder() {
        const auto application = runTask(workspace->openApplication(location, true), {.timeout = 40s});
        EXPECT_NE(application, nullptr);
        if (!application)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return frontPid() == application->processIdentifier(); }, 10000));
        return application;
    }

    QStringList recorded() const {
        QFile file(keysFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // What arrives once `count` lines did, after a moment for any stray further key.
    QStringList recordedAfter(qsizetype count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return recorded().size() >= count; }, 10000));
        QTest::qWait(200);
        return recorded();
    }

    QStringList recordedAfterAMoment() {
        QTest::qWait(300);
        return recorded();
    }

    static VisualAction shortcutAction(const QString& bundleID, quint16 key, quint64 modifiers) {
        return VisualAction(QStringLiteral("Next slide"), QStringLiteral("/next"), bundleID,
                            VisualAction::Keyboard{RecordedShortcut{key, modifiers, QStringLiteral("S")}});
    }

    Applications& previousApplications = platform().applications();
    SyntheticKeyboard& previousKeyboard = platform().syntheticKeyboard();
    std::unique_ptr<GuiApplications> workspace;
    std::unique_ptr<GuiKeyboard> keyboard;
    bool installed = false;
    OperatorWindow operatorWindow;
    QString keysFile;
    QString location;
};

// Switches the X server's layout as a desktop's settings do; 0 once done.
int setServerLayout(const char* layout) {
    return QProcess::execute(
        QStringLiteral("setxkbmap"),
        {QStringLiteral("-display"), QString::fromLocal8Bit(qgetenv("DISPLAY")), QString::fromLatin1(layout)});
}

struct ShortcutCase {
    const char* name;
    quint16 key;
    quint64 modifiers;
    QStringList lines; // what the target receives: keycode and the X state before each key
};

const ShortcutCase shortcutCases[] = {
    {"S", 1, 0, {"down 39 0", "up 39 0"}},
    {"CommandShiftS", 1, 0x120000, {"down 50 0", "down 133 1", "down 39 65", "up 39 65", "up 133 65", "up 50 1"}},
    // Not Control-Option-Right: window managers keep that one for switching desktops.
    {"ControlOptionP", 0x23, 0xC0000, {"down 37 0", "down 64 4", "down 33 12", "up 33 12", "up 64 12", "up 37 4"}},
    {"Right", 124, 0, {"down 114 0", "up 114 0"}},
};

class ShortcutCues : public X11Host {};

TEST_P(ShortcutCues, BringTheTargetForwardAndDeliverExactlyTheirKeys) {
    const auto target = launchRecorder();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->desktopEntryId(), recorderID);
    for (const ShortcutCase& shortcut : shortcutCases) {
        SCOPED_TRACE(shortcut.name);
        bringOperatorForward();
        const qsizetype before = recorded().size();
        const auto failure =
            runTask(VisualAutomation::perform(shortcutAction(recorderID, shortcut.key, shortcut.modifiers)));
        EXPECT_EQ(failure, std::nullopt);
        EXPECT_EQ(frontPid(), target->processIdentifier());
        EXPECT_EQ(recordedAfter(before + shortcut.lines.size()).mid(before), shortcut.lines);
        EXPECT_EQ(operatorWindow.keys, 0);
    }
}

TEST_P(ShortcutCues, ToATargetThatIsNotInstalledFailAndPostNothing) {
    const auto failure = runTask(VisualAutomation::perform(shortcutAction("org.quorvel.Missing", 1, 0x100000)));
    EXPECT_EQ(failure, "This app is unavailable. Choose an installed copy in Action Builder.");
    QTest::qWait(300);
    EXPECT_EQ(operatorWindow.keys, 0);
    EXPECT_EQ(frontPid(), getpid());
}

TEST_P(ShortcutCues, ToATargetThatLostTheFrontBeforePostingPostNothing) {
    const auto target = launchRecorder();
    ASSERT_NE(target, nullptr);
    auto& keys = platform().syntheticKeyboard();
    ASSERT_FALSE(keys.unavailableReason().has_value());
    const auto down = keys.createKeyEvent(1, true);
    const auto up = keys.createKeyEvent(1, false);
    ASSERT_TRUE(down && up);
    down->setFlags(0x100000);
    up->setFlags(down->flags());
    bringOperatorForward();
    keys.sendToProcess(*down, target->processIdentifier());
    keys.sendToProcess(*up, target->processIdentifier());
    EXPECT_EQ(recordedAfterAMoment(), QStringList());
    EXPECT_EQ(operatorWindow.keys, 0);
}

TEST_P(ShortcutCues, WithAKeyX11DoesNotHaveFailWithTheShortcutSentence) {
    const auto target = launchRecorder();
    ASSERT_NE(target, nullptr);
    // Eisu, a key of Japanese Mac keyboards only.
    const auto failure = runTask(VisualAutomation::perform(shortcutAction(recorderID, 0x66, 0)));
    EXPECT_EQ(failure, "Quorvel could not send this shortcut. Make sure the app is in front and the key exists on this "
                       "keyboard.");
    EXPECT_EQ(recordedAfterAMoment(), QStringList());
}

// The server's layout as setxkbmap switches it: a character recorded with AltGr goes with the layout's AltGr key
// (held as Mod5) where the layout types it there, and plain where it does not.
struct AltGrCase {
    const char* layout;
    const char16_t* zPosition; // what the server's layout now types at the US keyboard's Z
    quint16 atKey;             // where the layout's AltGr types "@" (the Q position where it has none)
    const char* atShown;       // how the shortcut stored as "@" reads on the layout
    QStringList lines;         // what it delivers
};

TEST_P(ShortcutCues, WithACharacterOfAltGrHoldTheLayoutsAltGrKey) {
    const auto target = launchRecorder();
    ASSERT_NE(target, nullptr);
    const auto restore = qScopeGuard([] { setServerLayout("us"); });
    const AltGrCase cases[] = {
        {"de", u"y", 0x0C, "AltGr+@", {"down 108 0", "down 24 128", "up 24 128", "up 108 128"}},
        {"fr", u"w", 0x1D, "AltGr+@", {"down 108 0", "down 19 128", "up 19 128", "up 108 128"}},
        {"us", u"z", 0x0C, "Q", {"down 24 0", "up 24 0"}},
    };
    for (const AltGrCase& layoutCase : cases) {
        SCOPED_TRACE(layoutCase.layout);
        int told = 0;
        const auto subscription = keyboard->layoutChanged().subscribe([&] { ++told; });
        ASSERT_EQ(setServerLayout(layoutCase.layout), 0) << "setxkbmap (x11-xkb-utils) is missing";
        // The server tells the change, and the keyboard reads its new keymap then.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto layout = keyboard->layout();
                return layout && layout->typed(52, false, false) == QString::fromUtf16(layoutCase.zPosition);
            },
            10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return told > 0; }, 10000));
        bringOperatorForward();
        const qsizetype before = recorded().size();
        // It reads as what it presses: the key it names, with AltGr where it holds AltGr.
        const RecordedShortcut at{layoutCase.atKey, 0, QStringLiteral("@")};
        EXPECT_EQ(ShortcutText::display(at, keyboard->layout()), QString::fromUtf8(layoutCase.atShown));
        const VisualAction action(QStringLiteral("At"), QStringLiteral("/at"), recorderID, VisualAction::Keyboard{at});
        EXPECT_EQ(runTask(VisualAutomation::perform(action)), std::nullopt);
        EXPECT_EQ(recordedAfter(before + layoutCase.lines.size()).mid(before), layoutCase.lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, ShortcutCues, ::testing::Values(Manager::none, Manager::openbox),
                         [](const auto& info) { return managerName(info.param); });

class RunningApplications : public X11Host {};

TEST_P(RunningApplications, AreNamedBroughtForwardHiddenAndShownAgain) {
    EXPECT_TRUE(workspace->runningApplications(recorderID).empty());
    // "Open the app": launched from its entry, then in front.
    const auto failure =
        runTask(VisualAutomation::perform(VisualAction(QStringLiteral("Open recorder"), QStringLiteral("/open"),
                                                       recorderID, VisualAction::OpenApp{})),
                {.timeout = 40s});
    ASSERT_EQ(failure, std::nullopt);
    const auto running = workspace->runningApplications(recorderID);
    ASSERT_EQ(running.size(), 1u);
    const auto target = running.front();
    EXPECT_EQ(target->name(), "Key Recorder");
    EXPECT_TRUE(target->isActive());
    EXPECT_FALSE(target->isMinimized());
    EXPECT_FALSE(target->isTerminated());
    const auto front = workspace->activeApplication();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->processIdentifier(), target->processIdentifier());
    EXPECT_EQ(front->desktopEntryId(), recorderID);
    const auto byPid = workspace->runningApplication(target->processIdentifier());
    ASSERT_NE(byPid, nullptr);
    EXPECT_EQ(byPid->desktopEntryId(), recorderID);

    bringOperatorForward();
    EXPECT_FALSE(target->isActive());
    ASSERT_TRUE(workspace->hide(target));
    EXPECT_TRUE(QTest::qWaitFor([&] { return target->isMinimized(); }, 10000));

    ASSERT_TRUE(workspace->raise(target, {}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return target->isActive() && !target->isMinimized(); }, 10000));
    EXPECT_EQ(frontPid(), target->processIdentifier());

    // Brought back to this program, as menu reading does when it is done.
    workspace->activateSelf();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frontPid() == getpid(); }, 10000));

    ::kill(target->processIdentifier(), SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return target->isTerminated(); }, 10000));
}

// A window of this test's own that names `pid` as its owner, labelled with a class no entry names.
class ProbeWindow {
public:
    explicit ProbeWindow(pid_t pid) : m_x(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        xcb_connection_t* x = m_x.get();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        m_window = xcb_generate_id(x);
        xcb_create_window(x, XCB_COPY_FROM_PARENT, m_window, root, 20, 20, 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray label("quorvel-probe\0QuorvelProbe\0", 27);
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(label.size()), label.constData());
        const char name[] = "_NET_WM_PID";
        auto* atom = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, sizeof(name) - 1, name), nullptr);
        const auto owner = uint32_t(pid);
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, m_window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &owner);
        std::free(atom);
        xcb_map_window(x, m_window);
        std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_x;
    xcb_window_t m_window = XCB_NONE;
};

// What a process is called is kept per process, but a process that runs another program (a launcher that execs the
// real one) keeps its id and start time: it is named after the program it runs now.
TEST_P(RunningApplications, AreNamedAfterTheProgramTheirProcessRunsNow) {
    const QString sleeperID = QStringLiteral("org.quorvel.Sleeper");
    entry(home, sleeperID, "Type=Application\nName=Sleeper\nExec=/bin/sleep 60\n");
    QProcess launcher;
    launcher.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line; exec /bin/sleep 60")});
    ASSERT_TRUE(launcher.waitForStarted(10000));
    const auto pid = pid_t(launcher.processId());
    const ProbeWindow window(pid);
    const auto named = [&] {
        const auto running = workspace->runningApplications(sleeperID);
        return running.size() == 1 && running.front()->processIdentifier() == pid;
    };
    // Read while it is still the shell, so that what it was called then is what was kept.
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->runningApplication(pid) != nullptr; }, 10000));
    EXPECT_FALSE(named());

    launcher.write("\n");
    EXPECT_TRUE(QTest::qWaitFor(named, 10000));
    launcher.kill();
    launcher.waitForFinished(5000);
}

// Two installed applications that hand one interpreter scripts of their own: the window of a process that runs one
// of them is that application's, never the other's, so a key cue for one never reaches the other's window.
TEST_P(RunningApplications, OfAnInterpreterAreTheOneWhoseScriptTheirProcessRuns) {
    const QString first = root.filePath(QStringLiteral("first.sh")),
                  second = root.filePath(QStringLiteral("second.sh"));
    for (const QString& path : {first, second}) {
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("read line\n");
    }
    const QString firstID = QStringLiteral("org.quorvel.First"), secondID = QStringLiteral("org.quorvel.Second");
    entry(home, firstID, "Type=Application\nName=First\nExec=/bin/sh " + QFile::encodeName(first) + "\n");
    entry(home, secondID, "Type=Application\nName=Second\nExec=/bin/sh " + QFile::encodeName(second) + "\n");
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {second});
    ASSERT_TRUE(process.waitForStarted(10000));
    const auto pid = pid_t(process.processId());
    const ProbeWindow window(pid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->runningApplication(pid) != nullptr; }, 10000));
    EXPECT_EQ(workspace->runningApplication(pid)->desktopEntryId(), secondID);
    EXPECT_TRUE(workspace->runningApplications(firstID).empty());
    const auto running = workspace->runningApplications(secondID);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running.front()->processIdentifier(), pid);
    process.kill();
    process.waitForFinished(5000);
}

// The key recorder's command line for a shell, writing to `keysFile`.
QString recorderCommand(const QString& keysFile) {
    return QStringLiteral("'%1' %2 '%3'")
        .arg(QCoreApplication::applicationFilePath(), QString::fromLatin1(KeyRecorder::flag), keysFile);
}

// Entries whose command line starts the program through something else, with no StartupWMClass: the program's
// process is named neither after the entry nor after its command line, yet it is the entry's once started from it.
// "{program}" stands for the recorder's command.
struct WrapperCase {
    const char* name;
    const char* exec;   // the entry's Exec, "{script}" being `script` written into a file
    const char* script; // none: no launcher script
};

constexpr WrapperCase wrapperCases[] = {
    {"aLauncherScriptThatExecsIt", "{script}", "#!/bin/sh\nexec {program}\n"},
    {"aShellThatWaitsForIt", "/bin/sh -c \"{program}; exit 0\"", nullptr},
    {"aLauncherScriptThatLeavesItRunning", "{script}", "#!/bin/sh\n{program} &\n"},
};

TEST_P(RunningApplications, StartedThroughAWrapperAreTheEntrysAndStartOnce) {
    const QString program = recorderCommand(keysFile);
    int index = 0;
    for (const WrapperCase& wrapper : wrapperCases) {
        SCOPED_TRACE(wrapper.name);
        const QString id = QStringLiteral("org.quorvel.Wrapped%1").arg(++index);
        QString exec = QString::fromUtf8(wrapper.exec).replace(QStringLiteral("{program}"), program);
        if (wrapper.script) {
            const QString path = root.filePath(id + QStringLiteral(".sh"));
            QFile script(path);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(QString::fromUtf8(wrapper.script).replace(QStringLiteral("{program}"), program).toUtf8());
            script.close();
            ASSERT_TRUE(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
            exec.replace(QStringLiteral("{script}"), path);
        }
        const QString wrapped = entry(home, id, "Type=Application\nName=Wrapped\nExec=" + exec.toUtf8() + "\n");

        const auto first = runTask(workspace->openApplication(wrapped, true), {.timeout = 40s});
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->desktopEntryId(), id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return frontPid() == first->processIdentifier(); }, 10000)) << describe();
        const auto recorders = [] {
            const auto clients = X11Desktop(qgetenv("DISPLAY")).clients().value_or(std::vector<X11Desktop::Client>{});
            return std::count_if(clients.begin(), clients.end(),
                                 [](const auto& client) { return client.wmClass == KeyRecorder::wmClass; });
        };
        EXPECT_EQ(recorders(), 1);

        // A second cue finds it running and starts nothing.
        bringOperatorForward();
        const auto second = runTask(workspace->openApplication(wrapped, true), {.timeout = 40s});
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->processIdentifier(), first->processIdentifier());
        EXPECT_TRUE(QTest::qWaitFor([&] { return frontPid() == first->processIdentifier(); }, 10000)) << describe();
        EXPECT_EQ(recorders(), 1);

        ::kill(first->processIdentifier(), SIGTERM);
        EXPECT_TRUE(QTest::qWaitFor([&] { return first->isTerminated() && recorders() == 0; }, 10000));
        bringOperatorForward();
    }
}

// A start that ends unsuccessfully, with nothing of it left running, fails at once and names the application.
TEST_P(RunningApplications, ThatQuitUnsuccessfullyWithoutAWindowFailNamingTheApplication) {
    for (const char* exec : {"/bin/false", "/bin/sh -c \"/nonexistent/program --window\""}) {
        SCOPED_TRACE(exec);
        const QString failing = entry(home, QStringLiteral("org.quorvel.Failing"),
                                      QByteArray("Type=Application\nName=Failing\nExec=") + exec + "\n");
        try {
            runTask(workspace->openApplication(failing, true), {.timeout = 40s});
            ADD_FAILURE() << "opened";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.message().toStdString(), "Failing quit before showing a window.");
        }
    }
}

// A program that asks another process to show the window and quits at once succeeds, as a hand-off to a running
// copy does: only the window is waited for.
TEST_P(RunningApplications, ThatHandTheStartOverAndQuitAreWaitedFor) {
    const QString program = recorderCommand(keysFile);
    const QString id = QStringLiteral("org.quorvel.HandsOver");
    const QString handsOver = entry(home, id,
                                    "Type=Application\nName=Hands Over\nExec=/bin/sh -c \"setsid -f " +
                                        program.toUtf8() + "; exit 0\"\nStartupWMClass=" + KeyRecorder::wmClass + "\n");
    const auto application = runTask(workspace->openApplication(handsOver, true), {.timeout = 40s});
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->desktopEntryId(), id);
}

INSTANTIATE_TEST_SUITE_P(Managers, RunningApplications, ::testing::Values(Manager::none, Manager::openbox),
                         [](const auto& info) { return managerName(info.param); });

struct RecordedKeyCase {
    const char* name;
    quint16 key;
    quint64 modifiers;
    const char* displayName;
};

// Keys that move the focus, that type nothing on X11, or that the keypad types only with Num Lock on (off on a new
// X server).
const RecordedKeyCase recordedKeyCases[] = {
    {"Tab", 48, 0, "⇥"},
    {"ShiftTab", 48, 0x20000, "⇧⇥"},
    {"Return", 36, 0, "↩"},
    {"PageDown", 121, 0, "Page Down"},
    {"PageUp", 116, 0, "Page Up"},
    {"Home", 115, 0, "Home"},
    {"End", 119, 0, "End"},
    {"Insert", 114, 0, "Insert"},
    {"ForwardDelete", 117, 0, "⌦"},
    {"F13", 105, 0, "F13"},
    {"F20", 90, 0, "F20"},
    {"Keypad5", 87, 0, "Keypad 5"},
    {"KeypadDecimal", 65, 0, "Keypad ."},
    {"CommandShiftS", 1, 0x120000, "⇧⌘S"},
    {"ControlOptionDelete", 51, 0xC0000, "⌃⌥⌫"},
};

class ShortcutRecorder : public X11Host {};

TEST_P(ShortcutRecorder, RecordsEachKeyPressedOnTheServer) {
    auto* recorder = new RecorderButton(&operatorWindow);
    auto* other = new QPushButton(QStringLiteral("Next in the focus chain"), &operatorWindow);
    other->move(0, 60);
    recorder->show();
    other->show();
    auto& keys = platform().syntheticKeyboard();
    ASSERT_FALSE(keys.unavailableReason().has_value());
    for (const RecordedKeyCase& c : recordedKeyCases) {
        SCOPED_TRACE(c.name);
        recorder->setShortcut(std::nullopt);
        recorder->startRecording();
        ASSERT_TRUE(recorder->isRecording());
        const auto down = keys.createKeyEvent(c.key, true);
        const auto up = keys.createKeyEvent(c.key, false);
        ASSERT_TRUE(down && up);
        down->setFlags(c.modifiers);
        up->setFlags(c.modifiers);
        keys.sendToProcess(*down, getpid());
        keys.sendToProcess(*up, getpid());
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder->shortcut().has_value(); }, 5000));
        EXPECT_EQ(*recorder->shortcut(), (RecordedShortcut{c.key, c.modifiers, QString::fromUtf8(c.displayName)}));
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(QApplication::focusWidget(), recorder);
    }
}

// On a German keyboard AltGr is recorded as the character it types, and shown as the layout prints it.
TEST_P(ShortcutRecorder, RecordsWhatAltGrTypesOnTheServersLayout) {
    auto* recorder = new RecorderButton(&operatorWindow);
    recorder->show();
    const auto restore = qScopeGuard([] { setServerLayout("us"); });
    ASSERT_EQ(setServerLayout("de"), 0) << "setxkbmap (x11-xkb-utils) is missing";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto layout = keyboard->layout();
            return layout && layout->typed(52, false, false) == u"y";
        },
        10000));
    const struct {
        quint16 key;
        quint64 flags;
        RecordedShortcut recorded;
        const char* shown;
    } cases[] = {
        {0x0C, KeyCodeTable::level3Flag, {0x0C, 0, QStringLiteral("@")}, "AltGr+@"},
        {0x0C, KeyCodeTable::level3Flag | 0x40000, {0x0C, 0x40000, QStringLiteral("⌃@")}, "Ctrl+AltGr+@"},
        {6, 0x40000, {6, 0x40000, QStringLiteral("⌃Y")}, "Ctrl+Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        recorder->setShortcut(std::nullopt);
        recorder->startRecording();
        ASSERT_TRUE(recorder->isRecording());
        const auto down = keyboard->createKeyEvent(c.key, true);
        const auto up = keyboard->createKeyEvent(c.key, false);
        ASSERT_TRUE(down && up);
        down->setFlags(c.flags);
        up->setFlags(down->flags());
        keyboard->sendToProcess(*down, getpid());
        keyboard->sendToProcess(*up, getpid());
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder->shortcut().has_value(); }, 5000));
        EXPECT_EQ(*recorder->shortcut(), c.recorded);
        EXPECT_EQ(recorder->text(), QString::fromUtf8(c.shown));
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, ShortcutRecorder, ::testing::Values(Manager::none, Manager::openbox),
                         [](const auto& info) { return managerName(info.param); });

// A window of the test's own on its own connection: a top-level, or a child of an unmapped top-level, which no map
// can make viewable.
class OwnWindow {
public:
    enum class Kind { topLevel, childOfUnmapped };

    explicit OwnWindow(Kind kind) : m_x(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        xcb_connection_t* x = m_x.get();
        xcb_window_t parent = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        if (kind == Kind::childOfUnmapped) {
            const xcb_window_t hidden = xcb_generate_id(x);
            xcb_create_window(x, XCB_COPY_FROM_PARENT, hidden, parent, 0, 0, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, 0, nullptr);
            parent = hidden;
        }
        m_window = xcb_generate_id(x);
        xcb_create_window(x, XCB_COPY_FROM_PARENT, m_window, parent, 40, 40, 240, 160, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (kind == Kind::topLevel)
            xcb_map_window(x, m_window);
        xcb_flush(x);
    }

    std::uint32_t id() const { return m_window; }

    // Viewable, and neither WM_STATE nor the manager's state calls it iconic.
    bool isShown() const {
        xcb_connection_t* x = m_x.get();
        const auto attributes = xcb_get_window_attributes(x, m_window);
        const auto wmState = xcb_get_property(x, 0, m_window, atom("WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
        const auto netState = xcb_get_property(x, 0, m_window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64);
        auto* map = xcb_get_window_attributes_reply(x, attributes, nullptr);
        const bool viewable = map && map->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(map);
        const auto values = [&](xcb_get_property_cookie_t cookie) {
            auto* reply = xcb_get_property_reply(x, cookie, nullptr);
            std::vector<std::uint32_t> result;
            if (reply && reply->format == 32) {
                const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
                result.assign(data, data + xcb_get_property_value_length(reply) / 4);
            }
            std::free(reply);
            return result;
        };
        const auto state = values(wmState);
        const auto managerState = values(netState);
        const bool iconic =
            (!state.empty() && state.front() == 3) ||
            std::find(managerState.begin(), managerState.end(), atom("_NET_WM_STATE_HIDDEN")) != managerState.end();
        return viewable && !iconic;
    }

    // Once the manager has taken every request sent to it before this call: it toggles "above" on the window in
    // the order it takes its requests, and the property says when it did. Bare, requests take effect at once.
    bool managerCaughtUp() {
        if (!X11Desktop(qgetenv("DISPLAY")).hasWindowManager())
            return true;
        xcb_connection_t* x = m_x.get();
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_window;
        event.type = atom("_NET_WM_STATE");
        event.data.data32[0] = 2; // toggle
        event.data.data32[1] = atom("_NET_WM_STATE_ABOVE");
        event.data.data32[3] = 2; // as a pager asks
        xcb_send_event(x, 0, xcb_setup_roots_iterator(xcb_get_setup(x)).data->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(x);
        m_above = !m_above;
        return QTest::qWaitFor([&] { return isAbove() == m_above; }, 10000);
    }

private:
    xcb_atom_t atom(const char* name) const {
        auto* reply = xcb_intern_atom_reply(m_x.get(), xcb_intern_atom(m_x.get(), 0, std::strlen(name), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    bool isAbove() const {
        xcb_connection_t* x = m_x.get();
        auto* reply = xcb_get_property_reply(
            x, xcb_get_property(x, 0, m_window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
        bool above = false;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            const auto* end = data + xcb_get_property_value_length(reply) / 4;
            above = std::find(data, end, atom("_NET_WM_STATE_ABOVE")) != end;
        }
        std::free(reply);
        return above;
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_x;
    xcb_window_t m_window = XCB_NONE;
    bool m_above = false;
};

class ShownAgain : public ::testing::TestWithParam<Manager> {
protected:
    void SetUp() override {
        if (const auto why = cannotRunWith(GetParam()))
            GTEST_SKIP() << *why;
    }

    const X11Desktop desktop{qgetenv("DISPLAY")};
};

// A manager marks a window iconic, and unmaps it, some time after it was asked to: a map sent before it unmapped
// the window was lost, and the window stayed iconified.
TEST_P(ShownAgain, AreWindowsIconifiedAMomentBefore) {
    OwnWindow window(OwnWindow::Kind::topLevel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isShown(); }, 10000));
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(desktop.iconify({window.id()}));
        EXPECT_TRUE(desktop.restore({window.id()}, true)) << "round " << round;
        ASSERT_TRUE(window.managerCaughtUp());
        EXPECT_TRUE(window.isShown()) << "round " << round;
    }
    // Iconified long before, as a hide for the audience leaves the editor until the next show.
    ASSERT_TRUE(desktop.iconify({window.id()}));
    ASSERT_TRUE(window.managerCaughtUp());
    ASSERT_FALSE(window.isShown());
    EXPECT_TRUE(desktop.restore({window.id()}));
    ASSERT_TRUE(window.managerCaughtUp());
    EXPECT_TRUE(window.isShown());
}

TEST_P(ShownAgain, IsNotReportedForAWindowThatNeverShows) {
    OwnWindow window(OwnWindow::Kind::childOfUnmapped);
    EXPECT_FALSE(desktop.restore({window.id()}, false, 100ms));
    EXPECT_FALSE(desktop.restore({window.id()}, true, 100ms));
}

INSTANTIATE_TEST_SUITE_P(Managers, ShownAgain, ::testing::Values(Manager::none, Manager::openbox),
                         [](const auto& info) { return managerName(info.param); });

} // namespace
