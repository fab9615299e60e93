// What Orca itself says as a keyboard user works in Quorvel's main window: Orca 43 runs on the suite's private buses
// with speech-dispatcher's dummy output, and its log of utterances is read after each key.

#include "atspi/OrcaReader.hpp"
#include "atspi/OwnWindowOnBus.hpp"

#include "Shell/AboutVarnel.hpp"
#include "Shell/WindowRegistry.hpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>

namespace {

class SpokenByOrca : public OwnWindowOnBus {
protected:
    static void SetUpTestSuite() {
        if (MenuBusTestEnvironment::unavailable())
            return;
        orca = std::make_unique<OrcaReader>();
        unavailable = orca->start();
    }
    static void TearDownTestSuite() { orca.reset(); }

    void SetUp() override {
        if (const auto reason = MenuBusTestEnvironment::unavailable())
            GTEST_SKIP() << reason->toStdString();
        if (unavailable)
            GTEST_SKIP() << unavailable->toStdString();
        takesKeyboard = false;
        OwnWindowOnBus::SetUp();
        if (HasFatalFailure())
            return;
        // The window becomes the active one as the desktop makes it so, and Orca follows it there.
        orca->mark();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 5000));
    }

    // Moves the focus as Tab does and waits until Orca has said `text`.
    void focus(QWidget* widget, const QString& text) {
        drainMainThread();
        orca->mark();
        widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(orca->waitToSay(text)) << said();
    }
    // Presses a key on `widget` and waits until Orca has said `text`.
    void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        drainMainThread();
        orca->mark();
        QTest::keyClick(widget, Qt::Key(key), modifiers);
        ASSERT_TRUE(orca->waitToSay(text)) << said();
    }
    ApplicationCommands commands() override {
        registry.add(QStringLiteral("about"), [] { return new AboutVarnel([](const QString&) {}); });
        return {.about = [this] { registry.open(QStringLiteral("about")); }, .quit = {}, .openWindow = {}};
    }
    WindowRegistry registry;

    std::string said() const { return "Orca said: " + orca->sinceMark().join(QStringLiteral(" | ")).toStdString(); }

    static inline std::unique_ptr<OrcaReader> orca;
    static inline std::optional<QString> unavailable;
};

// One walk through the window, as a new window costs Orca a reading of all of it: each step waits for what Orca says.
TEST_F(SpokenByOrca, AKeyboardUserHearsThePageTheReceiverARowAndALevel) {
    // On opening, the page shown.
    ASSERT_TRUE(orca->waitToSay(QStringLiteral("Overview."))) << said();

    auto* toggle = window->findChild<QPushButton*>(QStringLiteral("receiverToggle"));
    focus(toggle, QStringLiteral("Start Receiver push button"));
    press(toggle, Qt::Key_Space, Qt::NoModifier, QStringLiteral("Stop Receiver"));
    EXPECT_FALSE(orca->sinceMark().join(QLatin1Char('\n')).contains(QStringLiteral("Start Receiver"))) << said();
    // Stopping keeps the focus on the button, which says its new title.
    press(toggle, Qt::Key_Space, Qt::NoModifier, QStringLiteral("Start Receiver"));

    showFlatMappings();
    auto* list = window->findChild<QAbstractItemView*>(QStringLiteral("mappingList"));
    focus(list, QStringLiteral("Stop, /keynote/stop, Application unavailable."));
    press(list, Qt::Key_C, Qt::ControlModifier, QStringLiteral("notification Copied address of Stop"));
    press(list, Qt::Key_Space, Qt::NoModifier, QStringLiteral("notification Enable Stop, not checked"));
    // The Menu key opens the row's menu, heard on its first item (sent as the X11 platform sends it: the menu, then
    // the key); Escape closes it.
    drainMainThread();
    orca->mark();
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), list->mapToGlobal(QPoint()));
    QApplication::sendEvent(list, &menuKey);
    QTest::keyClick(list, Qt::Key_Menu);
    ASSERT_TRUE(orca->waitToSay(QStringLiteral("Copy OSC Address"))) << said();
    ASSERT_TRUE(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));

    show(ProductSection::activity);
    auto* level = window->findChild<QComboBox*>(QStringLiteral("activityLevel"));
    focus(level, QStringLiteral("Level combo box"));
    press(level, Qt::Key_Down, Qt::NoModifier, level->itemText(1));

    // Back to the Overview from the sidebar, by ear.
    auto* sidebar = window->findChild<QAbstractItemView*>(QStringLiteral("sidebarList"));
    focus(sidebar, QStringLiteral("Activity"));
    press(sidebar, Qt::Key_Home, Qt::NoModifier, QStringLiteral("Overview"));
    EXPECT_EQ(window->content()->section(), ProductSection::overview);

    // A port applied with Apply Port, which then turns off: the field the focus returns to is heard, then the outcome.
    show(ProductSection::settings);
    auto* port = window->findChild<QLineEdit*>(QStringLiteral("portField"));
    port->setFocus(Qt::TabFocusReason);
    port->selectAll();
    QTest::keyClicks(port, QStringLiteral("9001"));
    auto* apply = window->findChild<QPushButton*>(QStringLiteral("applyPort"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return apply->isEnabled(); }, 5000));
    focus(apply, QStringLiteral("Apply Port push button"));
    press(apply, Qt::Key_Space, Qt::NoModifier, QStringLiteral("Port 9001 applied."));
    const QStringList applying = orca->sinceMark();
    const auto saying = [&](const QString& text) {
        return std::find_if(applying.begin(), applying.end(), [&](const QString& said) { return said.contains(text); });
    };
    EXPECT_LT(saying(QStringLiteral("Local UDP port")), saying(QStringLiteral("Port 9001 applied."))) << said();

    // About, chosen in the Help menu with Return, is heard on its Close button.
    auto* help = window->findChild<QMenu*>(QStringLiteral("helpMenu"));
    drainMainThread();
    orca->mark();
    window->menuBar()->setActiveAction(help->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == help; }, 5000));
    // Opened after a key, the menu opens on its first item.
    ASSERT_TRUE(orca->waitToSay(QStringLiteral("About Quorvel"))) << said();
    press(help, Qt::Key_Return, Qt::NoModifier, QStringLiteral("Close push button"));
    if (QWidget* about = registry.window(QStringLiteral("about")))
        about->close();
}

} // namespace
