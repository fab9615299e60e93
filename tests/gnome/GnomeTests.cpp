#include "gnome/GnomeSession.hpp"
#include "gnome/GnomeTestEnvironment.hpp"

#include "Executors/VisualAutomation.hpp"
#include "Platform/AtSpiAccessibility.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/Platform.hpp"
#include "Platform/PortalRemoteDesktop.hpp"
#include "support/FakeUserDefaults.hpp"
#include "support/RunTask.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>

namespace {

using namespace std::chrono_literals;
using State = PortalRemoteDesktop::State;

// Where the tests' own programs are: beside this file.
QString here(const QString& name) {
    return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/gnome/") + name;
}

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
        auto enable = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Set"));
        enable.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                             QVariant::fromValue(QDBusVariant(true))});
        ASSERT_EQ(QDBusConnection::sessionBus().call(enable).type(), QDBusMessage::ReplyMessage);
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
        for (auto& child : children) {
            child.signalGroup(SIGTERM);
            if (!child.waitForExit(std::chrono::steady_clock::now() + 5s))
                child.signalGroup(SIGKILL);
            child.reap();
        }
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
            return startChild(QString::fromLatin1(GnomeSession::python), {here(QStringLiteral("key_probe.py")), logFile, title},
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
        const pid_t answerer =
            startChild(QString::fromLatin1(GnomeSession::python), {here(QStringLiteral("answer_consent.py")), answer}, {});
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
    FakeUserDefaults defaults;
    PortalRemoteDesktop portal(QDBusConnection::sessionBus(), &defaults);
    EXPECT_EQ(askForKeyboard(portal, QStringLiteral("cancel")), State::refused);
    EXPECT_GE(portal.version(), 1);
    EXPECT_FALSE(portal.sendKey(30, true));
    // Version 1 keeps no consent: nothing is stored.
    if (!portal.keepsConsent()) {
        EXPECT_FALSE(defaults.contains(PortalRemoteDesktop::restoreTokenKey));
    }
}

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
