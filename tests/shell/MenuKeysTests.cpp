#include "ViewKit/MenuButton.hpp"
#include "ViewKit/MenuKeys.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A row that opens its menu as the mapping list does: at the pointer, or on the row for the keyboard.
class RowWithMenu final : public QWidget {
public:
    explicit RowWithMenu(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    QMenu* menu = new QMenu(this);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override { menu->popup(event->globalPos()); }
};

struct Opening {
    const char* name;
    // Opens a menu as a user does; answers the menu.
    std::function<QMenu*(QPushButton&, RowWithMenu&)> open;
    // The item the menu opens on; none when the mouse opened it.
    const char* current;
};

void PrintTo(const Opening& opening, std::ostream* out) {
    *out << opening.name;
}

class MenusOpened : public ::testing::TestWithParam<Opening> {
protected:
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Add Action"), &window);
    RowWithMenu* row = new RowWithMenu(&window);

    void SetUp() override {
        MenuKeys::install();
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(button);
        layout->addWidget(row);
        row->setMinimumSize(80, 30);
        // A disabled first item and a section title come before the first item a user can choose.
        for (QMenu* menu : {new QMenu(button), row->menu}) {
            menu->addAction(QStringLiteral("Unavailable"))->setEnabled(false);
            menu->addSeparator();
            menu->addAction(QStringLiteral("Application or Script…"));
            menu->addAction(QStringLiteral("Wait…"));
            if (menu != row->menu)
                MenuButton::attach(button, menu);
        }
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

// What the menu opened on is read a few turns after it shows, then it is closed.
TEST_P(MenusOpened, FromTheKeyboardOnTheirFirstItemAndFromTheMouseOnNone) {
    QPointer<QMenu> opened;
    QString current = QStringLiteral("<not opened>");
    QTimer watch;
    watch.setInterval(10);
    int turns = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A few turns after it shows: anything it would be given is given by then.
        if (!menu || ++turns < 5)
            return;
        current = menu->activeAction() ? menu->activeAction()->text() : QString();
        opened = menu;
        watch.stop();
        menu->close();
    });
    watch.start();
    GetParam().open(*button, *row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isNull() && !opened->isVisible(); }, 5000));
    EXPECT_EQ(current.toStdString(), GetParam().current);
}

INSTANTIATE_TEST_SUITE_P(Openings, MenusOpened,
                         ::testing::Values(Opening{"SpaceOnItsButton",
                                                   [](QPushButton& button, RowWithMenu&) {
                                                       button.setFocus(Qt::TabFocusReason);
                                                       QTest::keyClick(&button, Qt::Key_Space);
                                                       return MenuButton::menu(&button);
                                                   },
                                                   "Application or Script…"},
                                           Opening{"MenuKeyOnARow",
                                                   [](QPushButton&, RowWithMenu& row) {
                                                       row.setFocus(Qt::TabFocusReason);
                                                       // As the X11 platform sends the key: its menu, then the key.
                                                       QContextMenuEvent menuKey(QContextMenuEvent::Keyboard,
                                                                                 row.rect().center(),
                                                                                 row.mapToGlobal(row.rect().center()));
                                                       QApplication::sendEvent(&row, &menuKey);
                                                       QTest::keyClick(&row, Qt::Key_Menu);
                                                       return row.menu;
                                                   },
                                                   "Application or Script…"},
                                           Opening{"ClickOnItsButton",
                                                   [](QPushButton& button, RowWithMenu&) {
                                                       QTest::mouseClick(&button, Qt::LeftButton);
                                                       return MenuButton::menu(&button);
                                                   },
                                                   ""},
                                           Opening{"RightClickOnARow",
                                                   [](QPushButton&, RowWithMenu& row) {
                                                       // After a key elsewhere: the mouse is what opens it.
                                                       QTest::keyClick(&row, Qt::Key_A);
                                                       QContextMenuEvent click(QContextMenuEvent::Mouse,
                                                                               row.rect().center(),
                                                                               row.mapToGlobal(row.rect().center()));
                                                       QApplication::sendEvent(&row, &click);
                                                       return row.menu;
                                                   },
                                                   ""}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
