#include "gnome/GnomeSession.hpp"
#include "gnome/GnomeTestEnvironment.hpp"

#include "Executors/VisualAutomation.hpp"
#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/AtSpi/AtSpiWindows.hpp"
#include "Platform/Gui/GuiApplications.hpp"
#include "Platform/Gui/GuiKeyboard.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Portal/PortalKeyInjector.hpp"
#include "Platform/Portal/PortalRemoteDesktop.hpp"
#include "Platform/Wayland/WaylandApplications.hpp"
#include "VarnelCore/VisualAction.hpp"
#include "impress/SentencePrinter.hpp"
#include "support/FakeKeyValueStore.hpp"
#include "support/RunTask.hpp"
#include "support/SavedEnvironment.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

using namespace std::chrono_literals;

const QString menusID = QStringLiteral("org.quorvel.MenuProbe");
const QString refusal = QStringLiteral(
    "This desktop does not let Quorvel bring Menu Probe forward. Bring Menu Probe to the front yourself, then run the "
    "cue again.");

// Cues through the engine on the shell, with the backends the application installs on GNOME: the applications from
// the processes and their desktop entries, the windows and the one in front from the accessibility bus. The target is
// an installed GTK 3 program with a menu bar, native on Wayland or on Xwayland.
class GnomeCueTarget : public ::testing::Test {
protected:
    explicit GnomeCueTarget(bool native) : native(native) {}
    void SetUp() override {
        if (const auto& reason = GnomeTestEnvironment::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        ASSERT_TRUE(GnomeSession::turnOnAccessibility());
        ASSERT_TRUE(folder.isValid());
        log = folder.filePath(QStringLiteral("menus.log"));
        command = {QStringLiteral(QUORVEL_SOURCE_DIR "/tests/atspi/gtk_menus.py"), log,
                   QStringLiteral("QuorvelGtkMenus")};
        QDir().mkpath(folder.filePath(QStringLiteral("data/applications")));
        QFile entry(folder.filePath(QStringLiteral("data/applications/") + menusID + QStringLiteral(".desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Menu Probe\nExec=/usr/bin/python3 " +
                    QFile::encodeName(command.join(u' ')) + "\n");
        entry.close();
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
        qputenv("GDK_BACKEND", native ? "wayland" : "x11");

        workspace = std::make_unique<GuiApplications>(std::make_unique<WaylandApplications>(windows));
        previousApplications = &platform().applications();
        previousAccessibility = &platform().accessibility();
        platform().setApplications(*workspace);
        platform().setAccessibility(accessibility);
        ASSERT_TRUE(waitUntil([&] { return accessibility.isEnabled(); }, 10s)) << "the accessibility bus is off";
    }
    void TearDown() override {
        for (QProcess* process : {&target, &other}) {
            process->kill();
            process->waitForFinished();
        }
        if (workspace) {
            for (const auto& application : workspace->runningApplications(menusID))
                ::kill(application->processIdentifier(), SIGTERM);
            EXPECT_TRUE(waitUntil([&] { return workspace->runningApplications(menusID).empty(); }, 10s));
            platform().setApplications(*previousApplications);
            platform().setAccessibility(*previousAccessibility);
        }
    }

    std::optional<QString> perform(VisualAction::Operation operation) {
        return runTask(VisualAutomation::perform(
                           VisualAction(QStringLiteral("Cue"), QStringLiteral("/cue"), menusID, std::move(operation))),
                       {.timeout = 40s});
    }
    pid_t frontPid() {
        const auto front = workspace->activeApplication();
        return front ? front->processIdentifier() : 0;
    }
    QStringList logged() const {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n') : QStringList();
    }
    // A Qt window native on Wayland, which the shell makes active when it opens.
    void openQtWindow(QProcess& process, const QString& name) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(GnomeTestEnvironment::qtProbeFlag), folder.filePath(name), name});
        ASSERT_TRUE(process.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return frontPid() == pid_t(process.processId()); }, 30s)) << name.toStdString();
    }
    // The target, started as a user starts it, then another application's window in front of it. The target's
    // window takes the focus when the shell shows it (a native GTK 3 window without a keyboard never says it is
    // active), so it is known to be shown once the window before it lost the focus.
    void startTargetBehindAnother() {
        QProcess first;
        openQtWindow(first, QStringLiteral("first"));
        target.start(QStringLiteral("/usr/bin/python3"), command);
        ASSERT_TRUE(target.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return frontPid() != pid_t(first.processId()); }, 30s));
        first.kill();
        first.waitForFinished();
        openQtWindow(other, QStringLiteral("other"));
        ASSERT_EQ(workspace->runningApplications(menusID).size(), 1u);
    }

    // Not running, the application is started through its desktop entry, comes to the front and has its item
    // pressed; a second menu cue finds the same copy.
    void pressesTheItemOfTheApplicationItStartsOnce() {
        ASSERT_EQ(
            perform(VisualAction::Menu{{QStringLiteral("File"), QStringLiteral("Export"), QStringLiteral("PDF")}}),
            std::nullopt);
        EXPECT_TRUE(waitUntil([&] { return logged().contains(QStringLiteral("PDF")); }, 10s));
        const auto running = workspace->runningApplications(menusID);
        ASSERT_EQ(running.size(), 1u);
        ASSERT_EQ(perform(VisualAction::Menu{{QStringLiteral("Edit"), QStringLiteral("Copy")}}), std::nullopt);
        EXPECT_TRUE(waitUntil([&] { return logged().contains(QStringLiteral("Copy")); }, 10s));
        const auto again = workspace->runningApplications(menusID);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again.front()->processIdentifier(), running.front()->processIdentifier());
    }

    const bool native;
    SavedEnvironment savedEnvironment{"XDG_DATA_HOME", "GDK_BACKEND"};
    QTemporaryDir folder;
    QString log;
    QStringList command;
    std::shared_ptr<AtSpiWindows> windows = std::make_shared<AtSpiWindows>();
    AtSpiAccessibility accessibility;
    std::unique_ptr<GuiApplications> workspace;
    Applications* previousApplications = nullptr;
    Accessibility* previousAccessibility = nullptr;
    QProcess target;
    QProcess other;
};

// GNOME lets no client raise another application's window: a bring-forward or menu cue for a running application
// behind another fails at once with that sentence, presses nothing and starts no second copy.
class GnomeCues : public GnomeCueTarget, public ::testing::WithParamInterface<bool> {
protected:
    GnomeCues() : GnomeCueTarget(GetParam()) {}
};

TEST_P(GnomeCues, ACueForARunningApplicationBehindAnotherIsRefusedWithTheReasonAndStartsNoCopy) {
    startTargetBehindAnother();
    EXPECT_EQ(perform(VisualAction::OpenApp{}), refusal);
    EXPECT_EQ(perform(VisualAction::Menu{{QStringLiteral("File"), QStringLiteral("Export"), QStringLiteral("PDF")}}),
              refusal);
    const auto running = workspace->runningApplications(menusID);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running.front()->processIdentifier(), pid_t(target.processId()));
    EXPECT_FALSE(logged().contains(QStringLiteral("PDF")));
    EXPECT_EQ(frontPid(), pid_t(other.processId()));
}

INSTANTIATE_TEST_SUITE_P(Displays, GnomeCues, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Wayland" : "Xwayland";
});

// On Xwayland: a native GTK 3 window on a seat without a keyboard never tells the bus it is active, so a cue cannot
// see it come to the front (the headless shell's seat has none until the portal's keyboard is allowed).
class GnomeXwaylandCues : public GnomeCueTarget {
protected:
    GnomeXwaylandCues() : GnomeCueTarget(false) {}
};

TEST_F(GnomeXwaylandCues, AMenuCueStartsTheApplicationOnceAndPressesItsItem) {
    pressesTheItemOfTheApplicationItStartsOnce();
}

// With keyboard control allowed (the portal's keyboard on the seat, as on a desktop with a keyboard), a native GTK 3
// window tells the bus it is active: a menu cue starts the application from its entry, sees it in front and
// presses its item.
class GnomeKeyboardCues : public GnomeCueTarget {
protected:
    GnomeKeyboardCues() : GnomeCueTarget(true) {}
    void SetUp() override {
        GnomeCueTarget::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto portal = std::make_unique<PortalRemoteDesktop>(QDBusConnection::sessionBus(), &defaults);
        const PortalRemoteDesktop* state = portal.get();
        keyboard =
            std::make_unique<GuiKeyboard>(std::make_unique<PortalKeyInjector>(std::move(portal), windows, &defaults));
        ASSERT_TRUE(waitUntil([&] { return state->state() != PortalRemoteDesktop::State::checking; }, 20s));
        keyboard->requestAccess();
        answerer.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(QUORVEL_SOURCE_DIR "/tests/gnome/answer_consent.py"), QStringLiteral("allow")});
        ASSERT_TRUE(waitUntil([&] { return !keyboard->unavailableReason(); }, 60s))
            << keyboard->unavailableReason().value_or(QString()).toStdString();
    }
    void TearDown() override {
        answerer.kill();
        answerer.waitForFinished();
        GnomeCueTarget::TearDown();
    }

    FakeKeyValueStore defaults;
    std::unique_ptr<GuiKeyboard> keyboard;
    QProcess answerer;
};

TEST_F(GnomeKeyboardCues, AMenuCueStartsANativeApplicationOnceAndPressesItsItem) {
    pressesTheItemOfTheApplicationItStartsOnce();
}

} // namespace
