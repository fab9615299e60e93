#include "atspi/MenuApps.hpp"
#include "atspi/MenuBusTestEnvironment.hpp"
#include "atspi/PrivateBus.hpp"

#include "Executors/MenuReader.hpp"
#include "Executors/VisualAutomation.hpp"
#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/Gui/GuiApplications.hpp"
#include "Platform/Gui/GuiKeyboard.hpp"
#include "Platform/Gui/GuiPlatform.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Xdg/XdgAutostart.hpp"
#include "support/RunTask.hpp"
#include "support/XdgFolders.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Choice = MenuAutomation::Choice;

const QString unavailableItem = QStringLiteral(
    "That menu item is unavailable in the app’s current state. Try opening the relevant document or window.");
const QString notOnTheBus =
    QStringLiteral("This app is not on the accessibility bus. Restart it if it was open before the bus was turned on; "
                   "apps without toolkit accessibility never join it. Try a keyboard shortcut.");

enum class Toolkit { qt, gtk };

std::string toolkitName(Toolkit toolkit) {
    return toolkit == Toolkit::qt ? "Qt6" : "Gtk3";
}

// Turns the accessibility bus on or off for the session, as a desktop's settings would.
void setBusEnabled(bool enabled) {
    const auto reply = PrivateBus::setAccessibilityEnabled(enabled);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

bool busEnabled() {
    auto get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    const auto reply = QDBusConnection::sessionBus().call(get);
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// The operator's own window, in front unless a cue brings another application forward.
class OperatorWindow : public QWidget {
public:
    OperatorWindow() {
        setWindowTitle(QStringLiteral("Quorvel operator"));
        setGeometry(700, 500, 400, 300);
    }
};

// The X11 host services and the accessibility bus host installed as the application installs them, with the
// menu applications as installed applications, each launched through its desktop entry as a cue would.
class MenuBus : public XdgFolders {
protected:
    void SetUp() override {
        if (const auto reason = MenuBusTestEnvironment::unavailable())
            GTEST_SKIP() << reason->toStdString();
        setBusEnabled(true);
        const QString self = XdgAutostart::execValue(QCoreApplication::applicationFilePath());
        logFile = root.filePath(QStringLiteral("pressed.txt"));
        const QString log = XdgAutostart::execValue(logFile);
        const QString script = XdgAutostart::execValue(MenuApps::gtkScript());
        const auto qtEntry = [&](const QString& id, const QString& wmClass, int items) {
            entries[id] =
                entry(home, id,
                      "Type=Application\nName=Qt Menus\nExec=" +
                          (self + ' ' + MenuApps::qtFlag + ' ' + log + ' ' + wmClass + ' ' + QString::number(items))
                              .toUtf8() +
                          "\nStartupWMClass=" + wmClass.toUtf8() + "\n");
        };
        qtEntry(qtID, QStringLiteral("QuorvelQtMenus"), 0);
        qtEntry(qtManyID, QStringLiteral("QuorvelQtMany"), 240);
        entries[gtkID] = entry(home, gtkID,
                               "Type=Application\nName=GTK Menus\nExec=/usr/bin/python3 " +
                                   (script + ' ' + log + QStringLiteral(" QuorvelGtkMenus")).toUtf8() +
                                   "\nStartupWMClass=QuorvelGtkMenus\n");
        // The same application without its toolkit's accessibility.
        entries[offBusID] = entry(home, offBusID,
                                  "Type=Application\nName=Off the Bus\nExec=env NO_AT_BRIDGE=1 /usr/bin/python3 " +
                                      (script + ' ' + log + QStringLiteral(" QuorvelOffBus")).toUtf8() +
                                      "\nStartupWMClass=QuorvelOffBus\n");

        BackendSet backends = selectBackends(SessionKind::x11);
        workspace = std::make_unique<GuiApplications>(std::move(backends.applications));
        keyboard = std::make_unique<GuiKeyboard>(std::move(backends.keys));
        accessibility = std::make_unique<AtSpiAccessibility>();
        install(*accessibility);
        installed = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return accessibility->isEnabled(); }, 10000));

        operatorWindow.show();
        bringOperatorForward();
    }

    void TearDown() override {
        if (installed) {
            for (const auto& id : entries.keys()) {
                for (const auto& application : workspace->runningApplications(id))
                    ::kill(application->processIdentifier(), SIGTERM);
                EXPECT_TRUE(QTest::qWaitFor([&] { return workspace->runningApplications(id).empty(); }, 10000));
            }
            platform().setApplications(previousApplications);
            platform().setSyntheticKeyboard(previousKeyboard);
            platform().setAccessibility(previousAccessibility);
        }
        operatorWindow.hide();
    }

    void install(Accessibility& service) {
        platform().setApplications(*workspace);
        platform().setSyntheticKeyboard(*keyboard);
        platform().setAccessibility(service);
    }

    void bringOperatorForward() {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&operatorWindow, 15000));
        workspace->activateSelf();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frontPid() == getpid(); }, 10000));
    }

    pid_t frontPid() {
        const auto front = workspace->activeApplication();
        return front ? front->processIdentifier() : 0;
    }

    // Launched through its desktop entry; answers once it is running (and, unless `onBus` is false, on the bus).
    RunningApplicationRef launch(const QString& id, bool onBus = true) {
        const auto application = runTask(workspace->openApplication(entries.value(id), true), {.timeout = 40s});
        EXPECT_NE(application, nullptr);
        if (!application)
            return nullptr;
        // A toolkit joins the bus a moment after its window shows.
        if (onBus) {
            const bool joined = QTest::qWaitFor(
                [&] {
                    try {
                        runTask(MenuAutomation::requireMenuBar(application->processIdentifier()));
                        return true;
                    } catch (const InvalidSettings&) {
                        return false;
                    }
                },
                20000);
            EXPECT_TRUE(joined) << id.toStdString() << " did not join the accessibility bus";
        }
        return application;
    }

    static VisualAction menuAction(const QString& id, QStringList path) {
        return VisualAction(QStringLiteral("Menu item"), QStringLiteral("/menu"), id,
                            VisualAction::Menu{std::move(path)});
    }

    QStringList pressed() const {
        QFile file(logFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // What was pressed, after a moment for any stray second press.
    QStringList pressedAfter(qsizetype count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return pressed().size() >= count; }, 10000));
        QTest::qWait(300);
        return pressed();
    }

    static inline const QString qtID = QStringLiteral("org.quorvel.QtMenus");
    static inline const QString gtkID = QStringLiteral("org.quorvel.GtkMenus");
    static inline const QString offBusID = QStringLiteral("org.quorvel.OffTheBus");
    static inline const QString qtManyID = QStringLiteral("org.quorvel.QtMany");

    Applications& previousApplications = platform().applications();
    SyntheticKeyboard& previousKeyboard = platform().syntheticKeyboard();
    Accessibility& previousAccessibility = platform().accessibility();
    std::unique_ptr<GuiApplications> workspace;
    std::unique_ptr<GuiKeyboard> keyboard;
    std::unique_ptr<AtSpiAccessibility> accessibility;
    bool installed = false;
    OperatorWindow operatorWindow;
    QString logFile;
    QHash<QString, QString> entries;
};

class MenuApplications : public MenuBus, public ::testing::WithParamInterface<Toolkit> {
protected:
    QString id() const { return GetParam() == Toolkit::qt ? qtID : gtkID; }
};

TEST_P(MenuApplications, AreReadWithPathsStatesAndShortcutsAsThisDesktopWritesThem) {
    ASSERT_NE(launch(id()), nullptr);
    bringOperatorForward();
    const auto discovery = runTask(VisualAutomation::discoverMenus(id(), false));
    const QList<Choice> expected{
        {{"File", "Save"}, true, QStringLiteral("Ctrl+Shift+S")},
        {{"File", "Export", "PDF"}, true, QStringLiteral("Super+B")},
        // GTK 3 takes a disabled item's action away; it is listed all the same.
        {{"File", "Disabled"}, false, std::nullopt},
        {{"Edit", "Copy"}, true, QStringLiteral("Ctrl+C")},
    };
    EXPECT_EQ(discovery.choices, expected);
    EXPECT_FALSE(discovery.incomplete);
    // Reading without activation leaves the operator where they are.
    EXPECT_EQ(frontPid(), getpid());
    EXPECT_TRUE(pressed().isEmpty());
}

TEST_P(MenuApplications, PressALeafOfAClosedSubmenuOnceAndRefuseADisabledItem) {
    const auto target = launch(id());
    ASSERT_NE(target, nullptr);
    bringOperatorForward();
    EXPECT_EQ(runTask(VisualAutomation::perform(menuAction(id(), {"File", "Export", "PDF"}))), std::nullopt);
    EXPECT_EQ(frontPid(), target->processIdentifier());
    EXPECT_EQ(pressedAfter(1), QStringList{"PDF"});

    EXPECT_EQ(runTask(VisualAutomation::perform(menuAction(id(), {"File", "Disabled"}))), unavailableItem);
    EXPECT_EQ(pressedAfter(1), QStringList{"PDF"});
}

// A press keeps the items it went through and checks them all at once the next time; an item that has since moved
// (the same item, with its title and role, in another menu) is looked for again and found where it is now.
TEST_P(MenuApplications, AKeptItemThatMovedIsLookedForAgain) {
    const auto target = launch(id());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(runTask(VisualAutomation::perform(menuAction(id(), {"File", "Save"}))), std::nullopt);
    EXPECT_EQ(pressedAfter(1), QStringList{"Save"});
    // Pressed again from what the first press kept: a few requests, about one round trip.
    const qint64 before = accessibility->requestCount();
    EXPECT_EQ(runTask(VisualAutomation::perform(menuAction(id(), {"File", "Save"}))), std::nullopt);
    EXPECT_EQ(pressedAfter(2), QStringList({"Save", "Save"}));
    EXPECT_LE(accessibility->requestCount() - before, 16);

    ::kill(target->processIdentifier(), SIGUSR1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed().contains("moved"); }, 10000));
    EXPECT_EQ(runTask(VisualAutomation::perform(menuAction(id(), {"File", "Save"}))),
              "That menu item is missing or ambiguous. Find the menu again in Action Builder.");
    EXPECT_EQ(runTask(VisualAutomation::perform(menuAction(id(), {"Edit", "Save"}))), std::nullopt);
    EXPECT_EQ(pressedAfter(4), QStringList({"Save", "Save", "moved", "Save"}));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, MenuApplications, ::testing::Values(Toolkit::qt, Toolkit::gtk),
                         [](const auto& info) { return toolkitName(info.param); });

TEST_F(MenuBus, AnApplicationOffTheBusIsRefusedBeforeAnythingComesForward) {
    ASSERT_NE(launch(offBusID, false), nullptr);
    bringOperatorForward();
    EXPECT_EQ(runTask(VisualAutomation::perform(menuAction(offBusID, {"File", "Save"}))), notOnTheBus);
    try {
        runTask(VisualAutomation::discoverMenus(offBusID, true));
        ADD_FAILURE() << "read the menus of an application off the bus";
    } catch (const MenusUnreachable& error) {
        EXPECT_EQ(error.message(), notOnTheBus);
    }
    QTest::qWait(300);
    EXPECT_EQ(frontPid(), getpid());
    EXPECT_TRUE(pressed().isEmpty());
}

TEST_F(MenuBus, ABusThatIsOffIsRefusedUntilTurnedOnAndNothingIsLaunchedMeanwhile) {
    setBusEnabled(false);
    AtSpiAccessibility fresh;
    install(fresh);
    int changes = 0;
    const auto subscription = fresh.enabledChanged().subscribe([&] { ++changes; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 10000));
    EXPECT_FALSE(fresh.isEnabled());
    EXPECT_TRUE(fresh.isAvailable());
    EXPECT_EQ(runTask(VisualAutomation::perform(menuAction(gtkID, {"File", "Save"}))),
              "The accessibility bus is off. Turn it on in Quorvel’s Settings, restart the app, then try again.");
    EXPECT_TRUE(workspace->runningApplications(gtkID).empty());

    EXPECT_TRUE(fresh.requestEnable());
    EXPECT_TRUE(fresh.isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([] { return busEnabled(); }, 10000));
    install(*accessibility);
}

TEST_F(MenuBus, WithoutAnAccessibilityBusMenusAreRefusedAndNothingIsLaunched) {
    AtSpiAccessibility none(QDBusConnection(QStringLiteral("no session bus")));
    install(none);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !none.isAvailable(); }, 10000));
    EXPECT_FALSE(none.isEnabled());
    EXPECT_FALSE(none.requestEnable());
    EXPECT_EQ(runTask(VisualAutomation::perform(menuAction(gtkID, {"File", "Save"}))),
              "Menus cannot be read here: the accessibility bus (at-spi2-core) is not running.");
    EXPECT_TRUE(workspace->runningApplications(gtkID).empty());
    install(*accessibility);
}

// What one reading asks is kept for the rest of that reading: a few requests per item, not the dozen its
// attributes would take one by one.
TEST_F(MenuBus, AReadingOfAFullMenuCostsAFewRequestsPerItem) {
    ASSERT_NE(launch(qtManyID), nullptr);
    const qint64 before = accessibility->requestCount();
    const auto discovery = runTask(VisualAutomation::discoverMenus(qtManyID, false));
    const qint64 requests = accessibility->requestCount() - before;
    EXPECT_EQ(discovery.choices.size(), 244);
    EXPECT_FALSE(discovery.incomplete);
    EXPECT_LE(requests, 7 * discovery.choices.size()) << requests << " requests";
}

} // namespace
