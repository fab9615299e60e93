#include "wayland/SwaySession.hpp"

#include "Executors/VisualAutomation.hpp"
#include "Platform/Gui/GuiKeyboardEvents.hpp"
#include "Platform/Gui/GuiWorkspace.hpp"
#include "Platform/Gui/SwayWindows.hpp"
#include "Platform/Gui/WaylandApplications.hpp"
#include "Platform/Gui/WaylandVirtualKeyboard.hpp"
#include "Platform/KeyCodeTable.hpp"
#include "Platform/Platform.hpp"
#include "VarnelCore/VisualAction.hpp"
#include "support/RunTask.hpp"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const QString probeID = QStringLiteral("org.quorvel.CueProbe");

// Cues through the engine on a sway of the test's own, with the session's backends installed as the application
// installs them: the probe is an installed application that the cues open, bring forward and send keys to.
class SwayCues : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session.failure().isEmpty())
            GTEST_SKIP() << "no headless sway: " << session.failure().toStdString();
        session.enter();
        ASSERT_TRUE(folder.isValid());
        log = folder.filePath(QStringLiteral("probe.log"));
        QDir().mkpath(folder.filePath(QStringLiteral("data/applications")));
        QFile entry(folder.filePath(QStringLiteral("data/applications/") + probeID + QStringLiteral(".desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Cue Probe\nExec=/usr/bin/python3 " QUORVEL_SOURCE_DIR
                    "/tests/wayland/gtk_probe.py cue " +
                    QFile::encodeName(log) + "\n");
        entry.close();
        for (const auto& [name, value] : {std::pair<const char*, QByteArray>{"XDG_DATA_HOME", QFile::encodeName(
                                                                                 folder.filePath("data"))},
                                          {"NO_AT_BRIDGE", "1"},
                                          {"GDK_BACKEND", "wayland"}}) {
            saved.emplace_back(name, qgetenv(name));
            qputenv(name, value);
        }
        windows = std::make_shared<SwayWindows>(session.ipcSocket());
        workspace = std::make_unique<GuiWorkspace>(std::make_unique<WaylandApplications>(windows));
        keyboard = std::make_unique<GuiKeyboardEvents>(std::make_unique<WaylandVirtualKeyboard>(windows));
        ASSERT_TRUE(keyboard->mayPostEvents());
        previousWorkspace = &platform().workspace();
        previousKeyboard = &platform().keyboardEvents();
        platform().setWorkspace(*workspace);
        platform().setKeyboardEvents(*keyboard);
    }
    void TearDown() override {
        if (workspace) {
            for (const auto& application : workspace->runningApplications(probeID))
                ::kill(application->processIdentifier(), SIGTERM);
            platform().setWorkspace(*previousWorkspace);
            platform().setKeyboardEvents(*previousKeyboard);
        }
        for (const auto& [name, value] : saved)
            qputenv(name, value);
    }

    bool logged(const QByteArray& line) {
        QDeadlineTimer deadline(10s);
        do {
            QFile file(log);
            if (file.open(QIODevice::ReadOnly) && file.readAll().split('\n').contains(line))
                return true;
            usleep(20000);
        } while (!deadline.hasExpired());
        return false;
    }
    std::optional<QString> perform(VisualAction::Operation operation) {
        return runTask(VisualAutomation::perform(
                           VisualAction(QStringLiteral("Cue"), QStringLiteral("/cue"), probeID, std::move(operation))),
                       {.timeout = 40s});
    }

    SwaySession session;
    QTemporaryDir folder;
    QString log;
    std::vector<std::pair<const char*, QByteArray>> saved;
    std::shared_ptr<SwayWindows> windows;
    std::unique_ptr<GuiWorkspace> workspace;
    std::unique_ptr<GuiKeyboardEvents> keyboard;
    Workspace* previousWorkspace = nullptr;
    KeyboardEvents* previousKeyboard = nullptr;
};

TEST_F(SwayCues, OpenBringForwardAndKeyCuesReachTheApplicationWhichStartsOnce) {
    ASSERT_EQ(perform(VisualAction::OpenApp{}), std::nullopt);
    ASSERT_TRUE(logged("shown"));
    const auto running = workspace->runningApplications(probeID);
    ASSERT_EQ(running.size(), 1u);
    const pid_t pid = running.front()->processIdentifier();

    Probe other(session.clientEnvironment(false), Probe::Kind::gtkNative, QStringLiteral("other"));
    ASSERT_TRUE(other.waitFor(QStringLiteral("shown")));
    QDeadlineTimer deadline(10s);
    while (workspace->frontmostApplication() && workspace->frontmostApplication()->processIdentifier() == pid &&
           !deadline.hasExpired())
        usleep(20000);

    // The key cue brings the probe forward, then sends the chord to it alone.
    ASSERT_EQ(perform(VisualAction::Keyboard{RecordedShortcut{1, KeyCodeTable::controlFlag | KeyCodeTable::shiftFlag,
                                                              QStringLiteral("S")}}),
              std::nullopt);
    EXPECT_TRUE(logged("key s ctrl+shift"));
    EXPECT_TRUE(other.lines().filter(QStringLiteral("key")).isEmpty());
    ASSERT_TRUE(workspace->frontmostApplication());
    EXPECT_EQ(workspace->frontmostApplication()->processIdentifier(), pid);

    // Opening it again starts no second copy.
    ASSERT_EQ(perform(VisualAction::OpenApp{}), std::nullopt);
    const auto again = workspace->runningApplications(probeID);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.front()->processIdentifier(), pid);
}

} // namespace
