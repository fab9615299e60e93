#include "shell/ActiveWindow.hpp"

#include "ViewKit/MenuButton.hpp"
#include "ViewKit/ProductStyle.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

QMenu* openMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

void closeOpenMenu() {
    if (QMenu* menu = openMenu())
        menu->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return openMenu() == nullptr; }, 5000));
}

// A dialog holding one push button and one tool button that open menus, as the composer's Add Action and a step's
// options do.
struct MenuButtons {
    QDialog window;
    QPushButton* push = new QPushButton(QStringLiteral("Add Action"), &window);
    QToolButton* tool = new QToolButton(&window);
    QMenu* pushMenu = new QMenu(push);
    QMenu* toolMenu = new QMenu(tool);

    MenuButtons() {
        push->setAutoDefault(false);
        tool->setAccessibleName(QStringLiteral("Wait options"));
        tool->setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(push);
        layout->addWidget(tool);
        for (QMenu* menu : {pushMenu, toolMenu}) {
            menu->addAction(QStringLiteral("Application or Script…"));
            menu->addAction(QStringLiteral("Wait…"));
        }
        MenuButton::attach(push, pushMenu);
        MenuButton::attach(tool, toolMenu);
    }
    QAbstractButton* button(bool isPush) const { return isPush ? static_cast<QAbstractButton*>(push) : tool; }
};

struct Press {
    const char* name;
    std::function<void(QAbstractButton&)> press;
};

void PrintTo(const Press& press, std::ostream* out) {
    *out << press.name;
}

class MenuButtonPresses : public ::testing::TestWithParam<std::tuple<bool, Press>> {};

// Every way of pressing opens the menu and returns with it open: the menu runs in the application's own event loop, not
// in one of its own that would hold the caller until it closes. Escape closes it and the focus is the button's again.
TEST_P(MenuButtonPresses, OpenTheMenuAndReturnWhileItIsOpen) {
    const auto& [isPush, press] = GetParam();
    MenuButtons buttons;
    showActive(buttons.window);
    QAbstractButton* button = buttons.button(isPush);
    button->setFocus(Qt::TabFocusReason);
    QMenu* expected = MenuButton::menu(button);
    ASSERT_NE(expected, nullptr);

    // Posted before the press: run inside a menu's own event loop, it closes the menu and says so.
    bool ranNested = false;
    QTimer::singleShot(0, expected, [&] {
        if (QThread::currentThread()->loopLevel() > 0) {
            ranNested = true;
            expected->close();
        }
    });
    press.press(*button);
    EXPECT_FALSE(ranNested);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() == expected && expected->isVisible(); }, 5000));
    // Below the button.
    EXPECT_GE(expected->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y() - 1);

    QTest::keyClick(expected, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return openMenu() == nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, 5000));
    EXPECT_FALSE(button->isDown());
}

INSTANTIATE_TEST_SUITE_P(
    Presses, MenuButtonPresses,
    ::testing::Combine(
        ::testing::Bool(),
        ::testing::Values(
            Press{"Click", [](QAbstractButton& button) { QTest::mouseClick(&button, Qt::LeftButton); }},
            Press{"Space", [](QAbstractButton& button) { QTest::keyClick(&button, Qt::Key_Space); }},
            Press{"Return", [](QAbstractButton& button) { QTest::keyClick(&button, Qt::Key_Return); }},
            Press{"ReadersAction",
                  [](QAbstractButton& button) {
                      QAccessibleInterface* told = QAccessible::queryAccessibleInterface(&button);
                      ASSERT_TRUE(told && told->actionInterface());
                      ASSERT_FALSE(told->actionInterface()->actionNames().isEmpty());
                      told->actionInterface()->doAction(told->actionInterface()->actionNames().constFirst());
                  }})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) ? "PushButton" : "ToolButton") + std::get<1>(info.param).name;
    });

TEST(MenuButton, IsToldAsAMenuButtonThatHasAPopup) {
    MenuButtons buttons;
    showActive(buttons.window);
    for (QAbstractButton* button : {buttons.button(true), buttons.button(false)}) {
        QAccessibleInterface* told = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(told, nullptr);
        EXPECT_EQ(told->role(), QAccessible::ButtonMenu);
        EXPECT_TRUE(told->state().hasPopup);
        EXPECT_EQ(told->text(QAccessible::Name), button == buttons.push ? QStringLiteral("Add Action")
                                                                         : QStringLiteral("Wait options"));
    }
}

// A second click on the button closes its menu, through the window system as a user's click comes, and does not open
// it again.
TEST(MenuButton, ASecondClickOnTheButtonOnlyClosesItsMenu) {
    MenuButtons buttons;
    showActive(buttons.window);
    QTest::mouseClick(buttons.push, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() == buttons.pushMenu; }, 5000));
    const QPoint onButton = buttons.push->mapTo(&buttons.window, buttons.push->rect().center());
    QTest::mouseClick(buttons.window.windowHandle(), Qt::LeftButton, {}, onButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return openMenu() == nullptr; }, 5000));
    QTest::qWait(0);
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_FALSE(buttons.pushMenu->isVisible());
    EXPECT_FALSE(buttons.push->isDown());
}

// Near the bottom of the screen the menu opens above its button, so that it is whole on screen.
TEST(MenuButton, OpensAboveItsButtonWhereTheScreenEndsBelowIt) {
    MenuButtons buttons;
    showActive(buttons.window);
    const QRect available = buttons.window.screen()->availableGeometry();
    buttons.window.move(available.left() + 20, available.bottom() - buttons.window.frameGeometry().height());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return buttons.push->mapToGlobal(QPoint(0, buttons.push->height())).y() + buttons.pushMenu->sizeHint().height() >
               available.bottom();
    }));
    QTest::mouseClick(buttons.push, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() == buttons.pushMenu; }, 5000));
    EXPECT_LE(buttons.pushMenu->geometry().bottom(), buttons.push->mapToGlobal(QPoint(0, 0)).y());
    closeOpenMenu();
}

// A push button looks and measures as one with Qt's own menu: its arrow beside the title, room for both.
TEST(MenuButton, APushButtonIsDrawnAsOneWithQtsOwnMenu) {
    ProductStyle style;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QPushButton ours(QStringLiteral("Change Action"));
    QPushButton qts(QStringLiteral("Change Action"));
    QPushButton plain(QStringLiteral("Change Action"));
    QMenu oursMenu;
    QMenu qtsMenu;
    for (QMenu* menu : {&oursMenu, &qtsMenu})
        menu->addAction(QStringLiteral("Open a web address"));
    MenuButton::attach(&ours, &oursMenu);
    qts.setMenu(&qtsMenu);
    for (QPushButton* button : {&ours, &qts, &plain}) {
        button->setStyle(&style);
        layout->addWidget(button, 0, Qt::AlignLeft);
    }
    showActive(window);
    ASSERT_EQ(ours.sizeHint(), qts.sizeHint());
    EXPECT_GT(ours.sizeHint().width(), plain.sizeHint().width());
    EXPECT_EQ(ours.grab().toImage(), qts.grab().toImage());
}

} // namespace
