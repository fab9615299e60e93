#include "gnome/GnomeSession.hpp"
#include "gnome/GnomeTestEnvironment.hpp"
#include "gnome/ProbeFiles.hpp"

#include "Executors/VisualAutomation.hpp"
#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/AtSpi/AtSpiWindows.hpp"
#include "Platform/Gui/GuiKeyboard.hpp"
#include "Platform/Keys/KeyCodeTable.hpp"
#include "Platform/Linux/ChildProcess.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Portal/PortalKeyInjector.hpp"
#include "Platform/Portal/PortalRemoteDesktop.hpp"
#include "support/BusDaemon.hpp"
#include "support/FakeKeyValueStore.hpp"
#include "support/RunTask.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using State = PortalRemoteDesktop::State;

// A window of each toolkit, native on Wayland or on Xwayland.
enum class Probe { gtkWayland, gtkXwayland, qtWayland, qtXwayland };

bool isGtk(Probe probe) {
    return probe == Probe::gtkWayland || probe == Probe::gtkXwayland;
}
bool isNative(Probe probe) {
    return probe == Probe::gtkWayland || probe == Probe::qtWayland;
}

// The shell's session with the accessibility bus turned on, as a desktop's settings would, and the programs a test
// starts, stopped at its end.
class GnomeDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto& reason = GnomeTestEnvironment::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        ASSERT_TRUE(GnomeSession::turnOnAccessibility());
        accessibility = std::make_unique<AtSpiAccessibility>();
        previousAccessibility = &platform().accessibility();
        platform().setAccessibility(*accessibility);
        logFile = GnomeTestEnvironment::sessionRoot() + QStringLiteral("/probe-") +
                  QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name())
                      .replace(u'/', u'-') +
                  QStringLiteral(".log");
        QFile::remove(logFile);
    }

    void TearDown() override {
        for (auto& child : children)
            stopProcessGroup(child);
        children.clear();
        if (previousAccessibility)
            platform().setAccessibility(*previousAccessibility);
    }

    // Starts a program of the test in its own process group, with `environment` added to this process's own.
    pid_t startChild(const QString& program, const QStringList& arguments, const QList<QByteArray>& environment) {
        QList<QByteArray> entries = environment;
        for (const QString& entry : QProcessEnvironment::systemEnvironment().toStringList())
            entries.append(entry.toLocal8Bit());
        ChildProcess::Launch launch;
        launch.executable = program;
        launch.arguments = arguments;
        launch.environment = entries;
        launch.ownProcessGroup = true;
        auto started = ChildProcess::start(launch);
        if (!std::holds_alternative<ChildProcess>(started))
            return 0;
        children.push_back(std::move(std::get<ChildProcess>(started)));
        return children.back().pid();
    }

    pid_t startProbe(Probe probe) {
        const QString title = QStringLiteral("Key probe");
        if (isGtk(probe))
            return startChild(QString::fromLatin1(GnomeSession::python),
                              {ProbeFiles::path(QStringLiteral("key_probe.py")), logFile, title},
                              {isNative(probe) ? "GDK_BACKEND=wayland" : "GDK_BACKEND=x11"});
        return startChild(QCoreApplication::applicationFilePath(),
                          {QString::fromLatin1(GnomeTestEnvironment::qtProbeFlag), logFile, title},
                          {isNative(probe) ? "QT_QPA_PLATFORM=wayland" : "QT_QPA_PLATFORM=xcb"});
    }

    // The process whose window the accessibility bus says is active, 0 for none.
    pid_t frontPid() {
        const auto windows = accessibility->topLevels();
        if (windows) {
            for (const auto& window : *windows) {
                if (window.active)
                    return window.pid;
            }
        }
        return 0;
    }

    std::string describeWindows() {
        std::string text = "windows on the accessibility bus:";
        for (const auto& window : accessibility->topLevels().value_or(std::vector<AtSpiAccessibility::TopLevel>{}))
            text += " [" + std::to_string(window.pid) + " " + window.applicationName.toStdString() + " '" +
                    window.title.toStdString() + "'" + (window.active ? " active" : "") + "]";
        return text + "; probe log: ";
    }

    QStringList lines() const {
        QFile file(logFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Asks for the keyboard and answers the desktop's dialog as a user would; answers the state it settles in.
    State askForKeyboard(PortalRemoteDesktop& portal, const QString& answer) {
        EXPECT_TRUE(waitUntil([&] { return portal.state() != State::checking; }, 20s));
        portal.requestKeyboard();
        const pid_t answerer = startChild(QString::fromLatin1(GnomeSession::python),
                                          {ProbeFiles::path(QStringLiteral("answer_consent.py")), answer}, {});
        EXPECT_NE(answerer, 0);
        EXPECT_TRUE(waitUntil([&] { return portal.state() != State::asking && portal.state() != State::off; }, 60s));
        return portal.state();
    }

    std::unique_ptr<AtSpiAccessibility> accessibility;
    Accessibility* previousAccessibility = nullptr;
    std::vector<ChildProcess> children;
    QString logFile;
};

TEST_F(GnomeDesktop, TheDesktopOffersAKeyboardThatAsksTheUserAndARefusalIsKept) {
    FakeKeyValueStore defaults;
    PortalRemoteDesktop portal(QDBusConnection::sessionBus(), &defaults);
    EXPECT_EQ(askForKeyboard(portal, QStringLiteral("cancel")), State::refused);
    EXPECT_GE(portal.version(), 1);
    EXPECT_FALSE(portal.sendKey(30, true));
    // Version 1 keeps no consent: nothing is stored.
    if (!portal.keepsConsent()) {
        EXPECT_FALSE(defaults.contains(PortalRemoteDesktop::restoreTokenKey));
    }
}

std::string probeName(const ::testing::TestParamInfo<Probe>& info) {
    switch (info.param) {
    case Probe::gtkWayland:
        return "GtkWayland";
    case Probe::gtkXwayland:
        return "GtkXwayland";
    case Probe::qtWayland:
        return "QtWayland";
    case Probe::qtXwayland:
        return "QtXwayland";
    }
    return "Unknown";
}

// The keyboard as the application installs it on this desktop: the portal's keys to the window the accessibility
// bus names as active.
class GnomeKeys : public GnomeDesktop, public ::testing::WithParamInterface<Probe> {
protected:
    void SetUp() override {
        GnomeDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        windows = std::make_shared<AtSpiWindows>();
        auto portal = std::make_unique<PortalRemoteDesktop>(QDBusConnection::sessionBus(), &defaults);
        portalState = portal.get();
        keyboard = std::make_unique<GuiKeyboard>(
            std::make_unique<PortalKeyInjector>(std::move(portal), windows, &defaults));
    }

    // Turned on as from Settings, the desktop's dialog answered as a user would.
    void turnOn() {
        ASSERT_TRUE(waitUntil([&] { return portalState->state() != State::checking; }, 20s));
        EXPECT_TRUE(keyboard->unavailableReason().has_value());
        EXPECT_TRUE(keyboard->canRequestAccess());
        keyboard->requestAccess();
        ASSERT_NE(startChild(QString::fromLatin1(GnomeSession::python),
                             {ProbeFiles::path(QStringLiteral("answer_consent.py")), QStringLiteral("allow")}, {}),
                  0);
        ASSERT_TRUE(waitUntil([&] { return !keyboard->unavailableReason(); }, 60s))
            << keyboard->unavailableReason().value_or(QString()).toStdString();
    }

    void press(quint16 key, quint64 flags, pid_t pid) {
        const auto down = keyboard->createKeyEvent(key, true);
        const auto up = keyboard->createKeyEvent(key, false);
        ASSERT_TRUE(down && up);
        down->setFlags(flags);
        up->setFlags(down->flags());
        keyboard->sendToProcess(*down, pid);
        keyboard->sendToProcess(*up, pid);
    }

    FakeKeyValueStore defaults;
    std::shared_ptr<AtSpiWindows> windows;
    PortalRemoteDesktop* portalState = nullptr;
    std::unique_ptr<GuiKeyboard> keyboard;
};

// A new program's window comes to the front, the accessibility bus tells whose it is, and keys reach it with their
// modifiers; a key for another process than the one in front goes nowhere. The headless shell's seat has no keyboard
// until the portal's makes one, so this also shows that it is made when the user allows it, not at the first key (and
// a native GTK 3 window, which counts itself active only once a keyboard enters it, would never come to the front).
TEST_P(GnomeKeys, ReachTheApplicationInFrontAndNoOther) {
    turnOn();
    EXPECT_TRUE(defaults.value(PortalKeyInjector::wantedKey).value_or(false).toBool());
    const pid_t probe = startProbe(GetParam());
    ASSERT_NE(probe, 0);
    ASSERT_TRUE(waitUntil([&] { return frontPid() == probe; }, 30s)) << describeWindows();
    // The keyboard focus follows the activation a moment later.
    ASSERT_TRUE(waitUntil([&] { return lines().contains(QStringLiteral("focus")); }, 10s)) << lines().join(u',').toStdString();
    constexpr quint16 keyA = 0, keyS = 1, keyD = 2;
    press(keyD, 0, getpid());
    press(keyA, 0, probe);
    press(keyS, KeyCodeTable::controlFlag, probe);
    EXPECT_TRUE(waitUntil([&] { return lines().contains(QStringLiteral("key s+ctrl")); }, 10s))
        << lines().join(u',').toStdString();
    EXPECT_EQ(lines().filter(QStringLiteral("key ")), (QStringList{"key a", "key s+ctrl"}));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, GnomeKeys,
                         ::testing::Values(Probe::gtkWayland, Probe::gtkXwayland, Probe::qtWayland, Probe::qtXwayland),
                         probeName);

class GnomeMenus : public GnomeDesktop, public ::testing::WithParamInterface<bool> {};

// A GTK 3 menu bar is found on the accessibility bus by the process alone, native or on Xwayland.
TEST_P(GnomeMenus, AreFoundOnTheAccessibilityBusByProcessAndPressed) {
    const bool native = GetParam();
    const pid_t menus = startChild(QString::fromLatin1(GnomeSession::python),
                                   {QStringLiteral(QUORVEL_SOURCE_DIR "/tests/atspi/gtk_menus.py"), logFile,
                                    QStringLiteral("QuorvelGtkMenus")},
                                   {native ? "GDK_BACKEND=wayland" : "GDK_BACKEND=x11"});
    ASSERT_NE(menus, 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            try {
                runTask(MenuAutomation::requireMenuBar(menus));
                return true;
            } catch (const InvalidSettings&) {
                return false;
            }
        },
        30s));
    runTask(MenuAutomation::press({QStringLiteral("File"), QStringLiteral("Export"), QStringLiteral("PDF")}, menus));
    EXPECT_TRUE(waitUntil([&] { return lines().contains(QStringLiteral("PDF")); }, 10s));
}

INSTANTIATE_TEST_SUITE_P(Displays, GnomeMenus, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Wayland" : "Xwayland"; });

} // namespace
