/*
 * Runs open, key and menu cues end to end against real GTK and Qt windows on sway and on KWin,
 * each once with native and once with Xwayland applications. SetUp joins the shared compositor,
 * writes desktop entries for two probe programs and swaps the platform's applications, keyboard
 * and accessibility for real ones. The tests then perform cues and read what happened from the
 * probes' log and from the compositor's window list. TearDown ends the probes and puts the
 * platform back, so it has to run before the fixture's members go.
 */
#include "wayland/KWinSession.hpp"
#include "wayland/SharedSessions.hpp"
#include "wayland/SwaySession.hpp"

#include "Executors/VisualAutomation.hpp"
#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/Backend/BackendSet.hpp"
#include "Platform/Gui/GuiApplications.hpp"
#include "Platform/Gui/GuiKeyboard.hpp"
#include "Platform/Keys/KeyCodeTable.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Wayland/WaylandApplications.hpp"
#include "VarnelCore/VisualAction.hpp"
#include "support/RunTask.hpp"
#include "support/SavedEnvironment.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const QString probeID = QStringLiteral("org.quorvel.CueProbe");
const QString menusID = QStringLiteral("org.quorvel.MenuProbe");

enum class Compositor { sway, kwin };

struct Desktop {
    Compositor compositor;
    bool xwayland; // the cues' applications start on Xwayland
};

// GoogleTest wants a distinct name of letters, digits and underscores for each parameter: {kwin,
// true} becomes "KWinXwayland".
std::string desktopName(const ::testing::TestParamInfo<Desktop>& info) {
    return std::string(info.param.compositor == Compositor::sway ? "Sway" : "KWin") +
           (info.param.xwayland ? "Xwayland" : "Wayland");
}

// Cues through the engine on a compositor of the test's own, with the session's backends installed as the
// application installs them and the run's accessibility bus: the probes are installed applications that the cues
// open, bring forward, send keys to and press menu items of, native on Wayland or on Xwayland.
class Cues : public ::testing::TestWithParam<Desktop> {
protected:
    // The order matters: the compositor's variables are set before the backends are made, the
    // desktop entries and client variables before a cue starts anything, and the platform is
    // changed last, once the backends have answered.
    void SetUp() override {
        const bool sway = GetParam().compositor == Compositor::sway;
        const QString& failure = sway ? SharedSessions::sway().failure() : SharedSessions::kwin().failure();
        if (!failure.isEmpty())
            GTEST_SKIP() << "no compositor: " << failure.toStdString();
        if (const auto& busFailure = SharedSessions::busFailure())
            GTEST_SKIP() << "no accessibility bus: " << busFailure->toStdString();
        if (sway)
            SharedSessions::sway().enter();
        else
            SharedSessions::kwin().enter();
        ASSERT_TRUE(folder.isValid());
        // Both probes are given this one log, so a test tells them apart by what the lines say.
        log = folder.filePath(QStringLiteral("probe.log"));
        install(probeID, "Cue Probe",
                "/usr/bin/python3 " QUORVEL_SOURCE_DIR "/tests/wayland/gtk_probe.py cue " + QFile::encodeName(log));
        install(menusID, "Menu Probe",
                "/usr/bin/python3 " QUORVEL_SOURCE_DIR "/tests/atspi/gtk_menus.py " + QFile::encodeName(log) +
                    " QuorvelGtkMenus");

        // What the applications the cues start find: the display they are meant for, and the accessibility bus.
        const auto client = sway ? SharedSessions::sway().clientEnvironment(GetParam().xwayland)
                                 : SharedSessions::kwin().clientEnvironment(GetParam().xwayland);
        // The parent of the `applications` folder that install() writes to: lookups add that last
        // part themselves.
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
        // A variable the client environment lacks is removed, not left alone; otherwise a DISPLAY
        // from the session the tests were started in would reach the probes and they could open
        // there.
        for (const char* name : {"GDK_BACKEND", "DISPLAY", "XAUTHORITY"}) {
            if (client.contains(QString::fromLatin1(name)))
                qputenv(name, client.value(QString::fromLatin1(name)).toLocal8Bit());
            else
                qunsetenv(name);
        }
        // GTK keeps off the accessibility bus while this is set, and the menu cues would then find
        // no menus.
        qunsetenv("NO_AT_BRIDGE");

        BackendSet backends = sway ? wlrootsBackends() : kwinBackends();
        // Shared with the WaylandApplications made below, so the tests can ask the compositor for
        // its windows directly.
        windows = backends.windows;
        // The window list may have no value at first, so it is polled until it has one; an empty
        // list already counts.
        ASSERT_TRUE(eventually([&] { return windows->windows().has_value(); })) << "the compositor names no windows";
        workspace = std::make_unique<GuiApplications>(std::make_unique<WaylandApplications>(windows));
        keyboard = std::make_unique<GuiKeyboard>(std::move(backends.keys));
        if (const auto unavailable = keyboard->unavailableReason())
            FAIL() << unavailable->toStdString();
        accessibility = std::make_unique<AtSpiAccessibility>();
        ASSERT_TRUE(eventually([&] { return accessibility->isEnabled(); })) << "the accessibility bus is off";
        // Taken before the setters below replace them, for TearDown to put back.
        previousApplications = &platform().applications();
        previousKeyboard = &platform().syntheticKeyboard();
        previousAccessibility = &platform().accessibility();
        platform().setApplications(*workspace);
        platform().setSyntheticKeyboard(*keyboard);
        platform().setAccessibility(*accessibility);
    }
    // GoogleTest calls this after a skipped SetUp too; `workspace` is null then and there is
    // nothing to undo.
    void TearDown() override {
        if (workspace) {
            for (const QString& id : {probeID, menusID}) {
                for (const auto& application : workspace->runningApplications(id))
                    ::kill(application->processIdentifier(), SIGTERM);
            }
            // SIGTERM merely asks, so wait until both are gone: the next test uses the same two
            // IDs and counts their running copies. The platform is restored after that, before the
            // objects it refers to are destroyed with the fixture.
            EXPECT_TRUE(eventually([&] {
                return workspace->runningApplications(probeID).empty() &&
                       workspace->runningApplications(menusID).empty();
            }));
            platform().setApplications(*previousApplications);
            platform().setSyntheticKeyboard(*previousKeyboard);
            platform().setAccessibility(*previousAccessibility);
        }
    }

    // The name and the command go into the entry as given, so a caller passes a command already in
    // the form that an Exec key takes.
    void install(const QString& id, const QByteArray& name, const QByteArray& exec) {
        QDir().mkpath(folder.filePath(QStringLiteral("data/applications")));
        QFile entry(folder.filePath(QStringLiteral("data/applications/") + id + QStringLiteral(".desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n");
    }

    // Reads the whole log anew at each try and looks for a complete line: a half-written "key s"
    // does not pass for "key s ctrl+shift". A log that does not exist yet counts as not logged.
    // Lines are never used up, so one from an earlier step still matches.
    bool logged(const QByteArray& line) {
        return eventually([&] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) && file.readAll().split('\n').contains(line);
        });
    }
    // The tests take an empty optional as success; a text in it shows up in the failed comparison.
    std::optional<QString> perform(const QString& id, VisualAction::Operation operation) {
        return runTask(VisualAutomation::perform(
                           VisualAction(QStringLiteral("Cue"), QStringLiteral("/cue"), id, std::move(operation))),
                       {.timeout = 40s});
    }
    // Answers 0 while no application is in front, which equals no probe's process, so a poll that
    // compares the two simply goes on.
    pid_t frontPid() {
        const auto front = workspace->activeApplication();
        return front ? front->processIdentifier() : 0;
    }

    // Lists the variables SetUp itself sets or clears; one that it starts to change belongs here
    // too. As the first of these members it is destroyed last, after the folder and the backends.
    SavedEnvironment savedEnvironment{"XDG_DATA_HOME", "GDK_BACKEND", "DISPLAY", "XAUTHORITY", "NO_AT_BRIDGE"};
    QTemporaryDir folder;
    QString log;
    std::shared_ptr<WindowTracker> windows;
    std::unique_ptr<GuiApplications> workspace;
    std::unique_ptr<GuiKeyboard> keyboard;
    std::unique_ptr<AtSpiAccessibility> accessibility;
    Applications* previousApplications = nullptr;
    SyntheticKeyboard* previousKeyboard = nullptr;
    Accessibility* previousAccessibility = nullptr;
};

// For failure messages; one focused window reads as: windows: [412 'other' focused].
std::string describe(const std::vector<DesktopWindow>& windows) {
    std::string text = "windows:";
    for (const DesktopWindow& window : windows)
        text += " [" + std::to_string(window.pid) + " '" + window.title.toStdString() + "'" +
                (window.focused ? " focused" : "") + (window.minimized ? " minimized" : "") + "]";
    return text;
}

TEST_P(Cues, OpenBringForwardAndKeyCuesReachTheApplicationWhichStartsOnce) {
    ASSERT_EQ(perform(probeID, VisualAction::OpenApp{}), std::nullopt);
    ASSERT_TRUE(logged("shown"));
    const auto running = workspace->runningApplications(probeID);
    ASSERT_EQ(running.size(), 1u);
    const pid_t pid = running.front()->processIdentifier();

    // The second window is native in all four cases. It has to be in front before the key cue, or
    // the cue would have nothing to bring forward and the test would prove less.
    const auto otherEnvironment = GetParam().compositor == Compositor::sway
                                      ? SharedSessions::sway().clientEnvironment(false)
                                      : SharedSessions::kwin().clientEnvironment(false);
    Probe other(otherEnvironment, Probe::Kind::gtkNative, QStringLiteral("other"));
    ASSERT_TRUE(other.waitFor(QStringLiteral("shown")));
    ASSERT_TRUE(eventually([&] { return frontPid() == other.pid(); }));

    // The key cue brings the probe forward, then sends the chord to it alone.
    ASSERT_EQ(perform(probeID, VisualAction::Keyboard{RecordedShortcut{
                                   1, KeyCodeTable::controlFlag | KeyCodeTable::shiftFlag, QStringLiteral("S")}}),
              std::nullopt);
    // Key code 1 with the control and shift flags reaches the probe as `s` with both modifiers.
    // One line holds key and modifiers, so a lost modifier fails here as well.
    EXPECT_TRUE(logged("key s ctrl+shift"));
    // Checked after the probe has logged the chord, when a copy sent to the wrong window would
    // have gone out too.
    EXPECT_TRUE(other.lines().filter(QStringLiteral("key")).isEmpty());
    EXPECT_EQ(frontPid(), pid);

    // Opening it again starts no second copy.
    ASSERT_EQ(perform(probeID, VisualAction::OpenApp{}), std::nullopt);
    const auto again = workspace->runningApplications(probeID);
    // The count alone would also pass if the first copy had ended and a new one had started; the
    // process ID rules that out.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.front()->processIdentifier(), pid);
}

// The menu cue finds the application by its process and desktop entry, its menus on the accessibility bus.
TEST_P(Cues, MenuCuesPressTheItemOfTheApplicationWhichStartsOnce) {
    const QStringList path{QStringLiteral("File"), QStringLiteral("Export"), QStringLiteral("PDF")};
    // Nothing has opened the menu probe yet, so this cue has to start it and wait for its menus
    // before it can press File, Export, PDF. The log names the last item alone.
    ASSERT_EQ(perform(menusID, VisualAction::Menu{path}), std::nullopt);
    EXPECT_TRUE(logged("PDF"));
    const auto running = workspace->runningApplications(menusID);
    ASSERT_EQ(running.size(), 1u);

    // Again while it runs, behind another application.
    ASSERT_EQ(perform(probeID, VisualAction::OpenApp{}), std::nullopt);
    ASSERT_EQ(perform(menusID, VisualAction::Menu{{QStringLiteral("Edit"), QStringLiteral("Copy")}}), std::nullopt);
    EXPECT_TRUE(logged("Copy"));
    const auto again = workspace->runningApplications(menusID);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.front()->processIdentifier(), running.front()->processIdentifier());
    // The menu cue also leaves its application in front, although the other probe was opened just
    // before.
    EXPECT_EQ(frontPid(), running.front()->processIdentifier());
}

// sway and KWin give a new full-screen window on the output in front the keyboard focus: the mask, still shown, gives
// it back at once to the window that had it, which then still takes a key cue's keys. The windows are ones that
// report each focus they gain (Qt on Wayland, GTK on X11).
TEST_P(Cues, TheMaskGivesTheKeyboardFocusBackToTheWindowThatHadIt) {
    const bool sway = GetParam().compositor == Compositor::sway;
    const auto environment = [&](bool xwayland) {
        return sway ? SharedSessions::sway().clientEnvironment(xwayland)
                    : SharedSessions::kwin().clientEnvironment(xwayland);
    };
    Probe front(environment(GetParam().xwayland),
                GetParam().xwayland ? Probe::Kind::gtkXwayland : Probe::Kind::qtNative, QStringLiteral("operator"));
    // The window must hold the focus before the mask opens, or there would be nothing to give
    // back.
    ASSERT_TRUE(front.waitFor(QStringLiteral("focus"))) << front.lines().join(u'|').toStdString();
    ASSERT_TRUE(eventually([&] { return frontPid() == front.pid(); }));

    // The mask is native whatever the parameter says of the window behind it. It is passed an
    // output's name, and the two compositors name their virtual outputs differently.
    Probe mask(environment(false), Probe::Kind::mask,
               sway ? QStringLiteral("HEADLESS-1") : QStringLiteral("Virtual-1"));
    ASSERT_TRUE(mask.waitFor(QStringLiteral("shown"))) << mask.lines().join(u'|').toStdString();
    // A window list that cannot be read counts as empty and so as not shown; a minimized mask does
    // not count either.
    const auto maskShown = [&] {
        const auto list = windows->windows().value_or(std::vector<DesktopWindow>{});
        return std::any_of(list.begin(), list.end(),
                           [&](const DesktopWindow& w) { return w.pid == mask.pid() && !w.minimized; });
    };
    ASSERT_TRUE(eventually(maskShown)) << describe(windows->windows().value_or(std::vector<DesktopWindow>{}));
    // Taken by the mask, then given back.
    EXPECT_TRUE(front.waitFor(QStringLiteral("focus"))) << front.lines().join(u'|').toStdString();
    EXPECT_TRUE(eventually([&] { return frontPid() == front.pid(); }));
    // Hiding or minimizing the mask would return the focus too, so it must still be on screen
    // after the focus has gone back.
    EXPECT_TRUE(maskShown());

    const auto down = keyboard->createKeyEvent(1, true);
    const auto up = keyboard->createKeyEvent(1, false);
    // Either event may fail to be made, and both are dereferenced below.
    ASSERT_TRUE(down && up);
    down->setFlags(KeyCodeTable::controlFlag | KeyCodeTable::shiftFlag);
    // The release carries the press's flags, so both halves of the chord agree on the modifiers.
    up->setFlags(down->flags());
    keyboard->sendToProcessInFront(*down, front.pid());
    keyboard->sendToProcess(*up, front.pid());
    EXPECT_TRUE(front.waitFor(QStringLiteral("key s ctrl+shift"))) << front.lines().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, Cues,
                         ::testing::Values(Desktop{Compositor::sway, false}, Desktop{Compositor::sway, true},
                                           Desktop{Compositor::kwin, false}, Desktop{Compositor::kwin, true}),
                         desktopName);

} // namespace
