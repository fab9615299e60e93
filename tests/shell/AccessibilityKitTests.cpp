// The view kit's parts that make the windows usable with assistive technology and the keyboard alone: what a switch,
// a segmented control and a list with painted controls tell assistive technology and do when used through it, the
// focus ring, a column of rows as one Tab stop, and Tab order kept for widgets made late.

#include "shell/ActiveWindow.hpp"

#include "ViewKit/FocusRing.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/RovingFocus.hpp"
#include "ViewKit/RowControlSource.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "ViewKit/SwitchToggle.hpp"
#include "ViewKit/TabOrder.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

void act(QAccessibleInterface* control, const QString& action) {
    ASSERT_TRUE(control && control->actionInterface());
    ASSERT_TRUE(control->actionInterface()->actionNames().contains(action))
        << control->actionInterface()->actionNames().join(QLatin1Char(',')).toStdString();
    control->actionInterface()->doAction(action);
}

// ---- Switches: one path for every way of toggling.

struct ToggleWay {
    const char* name;
    std::function<void(SwitchToggle&)> toggle;
};

class SwitchToggledBy : public ::testing::TestWithParam<ToggleWay> {};

TEST_P(SwitchToggledBy, ClicksItSoWhatListensToClicksStoresTheChange) {
    QWidget window;
    auto* toggle = new SwitchToggle(QString(), &window);
    toggle->setAccessibleName(QStringLiteral("Start receiver when Quorvel opens"));
    showActive(window);
    toggle->setFocus();
    QSignalSpy clicks(toggle, &QAbstractButton::clicked);

    GetParam().toggle(*toggle);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_TRUE(clicks.at(0).at(0).toBool());
    // The page stores the change, then shows what was stored; assistive technology reads that back.
    toggle->setChecked(false);
    EXPECT_FALSE(accessible(toggle)->state().checked);
    GetParam().toggle(*toggle);
    EXPECT_EQ(clicks.size(), 2);
    EXPECT_TRUE(accessible(toggle)->state().checked);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SwitchToggledBy,
    ::testing::Values(ToggleWay{"Click", [](SwitchToggle& s) { QTest::mouseClick(&s, Qt::LeftButton); }},
                      ToggleWay{"Space", [](SwitchToggle& s) { QTest::keyClick(&s, Qt::Key_Space); }},
                      ToggleWay{
                          "AssistiveToggle",
                          [](SwitchToggle& s) { act(accessible(&s), QAccessibleActionInterface::toggleAction()); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SwitchToggle, ReadsAsACheckBoxNamedByItsAccessibleNameElseItsTitle) {
    SwitchToggle titled(QStringLiteral("Set volume"));
    QAccessibleInterface* switchInterface = accessible(&titled);
    EXPECT_EQ(switchInterface->role(), QAccessible::CheckBox);
    EXPECT_TRUE(switchInterface->state().checkable);
    EXPECT_EQ(switchInterface->text(QAccessible::Name), QStringLiteral("Set volume"));
    titled.setAccessibleName(QStringLiteral("Enable Key Ctrl+K 1"));
    EXPECT_EQ(switchInterface->text(QAccessible::Name), QStringLiteral("Enable Key Ctrl+K 1"));
    titled.setEnabled(false);
    EXPECT_FALSE(
        switchInterface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
}

// ---- Segmented controls: radio buttons in a named group, one Tab stop.

TEST(SegmentedControl, ReadsAsANamedGroupOfRadioButtonsThatPressToChoose) {
    SegmentedControl control({QStringLiteral("System"), QStringLiteral("Dark"), QStringLiteral("Light")});
    control.setAccessibleName(QStringLiteral("Appearance"));
    QSignalSpy changes(&control, &SegmentedControl::currentIndexChanged);
    QAccessibleInterface* group = accessible(&control);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Appearance"));
    ASSERT_EQ(group->childCount(), 3);
    QAccessibleInterface* dark = group->child(1);
    EXPECT_EQ(dark->role(), QAccessible::RadioButton);
    EXPECT_EQ(dark->text(QAccessible::Name), QStringLiteral("Dark"));
    EXPECT_TRUE(group->child(0)->state().checked);

    act(dark, QAccessibleActionInterface::pressAction());
    EXPECT_EQ(control.currentIndex(), 1);
    EXPECT_TRUE(dark->state().checked);
    EXPECT_FALSE(group->child(0)->state().checked);
    act(dark, QAccessibleActionInterface::pressAction());
    EXPECT_EQ(control.currentIndex(), 1) << "pressing the chosen one leaves it chosen";
    EXPECT_EQ(changes.size(), 1);
}

TEST(SegmentedControl, IsOneTabStopOnTheChosenSegmentAndArrowsMoveTheChoice) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* control = new SegmentedControl(
        {QStringLiteral("Operations"), QStringLiteral("Diagnostics"), QStringLiteral("All")}, &window);
    auto* after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(control);
    layout->addWidget(after);
    control->setCurrentIndex(1);
    showActive(window);

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control->segment(1)) << "Tab enters at the chosen segment";
    QTest::keyClick(control->segment(1), Qt::Key_Right);
    EXPECT_EQ(control->currentIndex(), 2);
    EXPECT_EQ(QApplication::focusWidget(), control->segment(2));
    QTest::keyClick(control->segment(2), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "the other segments are no Tab stops";
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), control->segment(2));
}

// ---- Lists whose rows paint controls.

// Rows with a painted button and switch each, recording what they were asked to do.
class ControlledList final : public QListView, public RowControlSource {
public:
    explicit ControlledList(QStringListModel* model) {
        setModel(model);
        resize(300, 200);
    }
    QList<Control> rowControls(const QModelIndex& index) const override {
        const QString title = index.data().toString();
        const QRect row = visualRect(index);
        return {{.kind = Control::Kind::button,
                 .name = QStringLiteral("Copy address of ") + title,
                 .rect = QRect(row.right() - 60, row.top(), 20, row.height())},
                {.kind = Control::Kind::toggle,
                 .name = QStringLiteral("Enable ") + title,
                 .checked = switchedOn.contains(title),
                 .rect = QRect(row.right() - 30, row.top(), 30, row.height())}};
    }
    void activateRowControl(const QModelIndex& index, int control) override {
        activated.append(index.data().toString() + QLatin1Char('/') + QString::number(control));
        if (control == 1)
            switchedOn.contains(index.data().toString()) ? (void)switchedOn.removeAll(index.data().toString())
                                                         : switchedOn.append(index.data().toString());
    }

    QStringList activated;
    QStringList switchedOn;
};

TEST(RowControls, EachRowListsItsControlsNamedWithTheRowAndUsedAsAClickWould) {
    QStringListModel rows({QStringLiteral("Key Ctrl+K 1"), QStringLiteral("Lights")});
    ControlledList list(&rows);
    QAccessibleInterface* table = accessible(&list);
    EXPECT_EQ(table->role(), QAccessible::List);
    ASSERT_EQ(table->childCount(), 2);
    QAccessibleInterface* first = table->child(0);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Key Ctrl+K 1"));
    EXPECT_EQ(table->indexOfChild(first), 0);
    ASSERT_EQ(first->childCount(), 2);

    QAccessibleInterface* copy = first->child(0);
    EXPECT_EQ(copy->role(), QAccessible::Button);
    EXPECT_EQ(copy->text(QAccessible::Name), QStringLiteral("Copy address of Key Ctrl+K 1"));
    EXPECT_EQ(copy->parent(), first);
    act(copy, QAccessibleActionInterface::pressAction());
    QAccessibleInterface* toggle = first->child(1);
    EXPECT_EQ(toggle->role(), QAccessible::CheckBox);
    EXPECT_FALSE(toggle->state().checked);
    act(toggle, QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(toggle->state().checked) << "the state read back is the source's";
    EXPECT_EQ(list.activated, (QStringList{"Key Ctrl+K 1/0", "Key Ctrl+K 1/1"}));
    EXPECT_EQ(table->child(0), first) << "a row keeps its object";
}

TEST(RowControls, RowObjectsFollowTheirRowAndGoWithIt) {
    QStringListModel rows({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    ControlledList list(&rows);
    QAccessibleInterface* table = accessible(&list);
    const QAccessible::Id b = QAccessible::uniqueId(table->child(1));
    const QAccessible::Id bButton = QAccessible::uniqueId(table->child(1)->child(0));
    rows.removeRows(0, 1);
    ASSERT_EQ(table->childCount(), 2);
    EXPECT_EQ(QAccessible::uniqueId(table->child(0)), b) << "B moved up and is still the same object";
    EXPECT_EQ(table->child(0)->text(QAccessible::Name), QStringLiteral("B"));
    rows.removeRows(0, 1);
    EXPECT_EQ(QAccessible::accessibleInterface(b), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(bButton), nullptr);
    EXPECT_EQ(table->child(0)->text(QAccessible::Name), QStringLiteral("C"));
    rows.setStringList({});
    EXPECT_EQ(table->childCount(), 0);
    EXPECT_EQ(table->child(0), nullptr);
}

TEST(RowControls, TheFocusedRowIsTheCurrentRowOfTheFocusedList) {
    QStringListModel rows({QStringLiteral("A"), QStringLiteral("B")});
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new ControlledList(&rows);
    layout->addWidget(list);
    showActive(window);
    list->setFocus();
    list->setCurrentIndex(rows.index(1));
    QAccessibleInterface* table = accessible(list);
    ASSERT_NE(table->focusChild(), nullptr);
    EXPECT_EQ(table->focusChild()->text(QAccessible::Name), QStringLiteral("B"));
    EXPECT_TRUE(table->child(1)->state().focused);
    EXPECT_FALSE(table->child(0)->state().focused);
    act(table->child(0), QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(list->currentIndex().row(), 0);
}

// ---- The focus ring.

double luminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

TEST(FocusRing, StandsOutAtThreeToOneFromEveryBackgroundItIsDrawnOnInBothSchemes) {
    for (const bool dark : {false, true}) {
        const QPalette palette = ProductPalette::palette(dark);
        for (const auto background : {ProductPalette::canvas, ProductPalette::surface, ProductPalette::selection,
                                      ProductPalette::attentionWash, ProductPalette::violetWash}) {
            EXPECT_GE(contrast(FocusRing::colour(palette), ProductPalette::color(background, dark)), 3.0)
                << (dark ? "dark" : "light") << " background " << int(background);
        }
    }
}

TEST(FocusRing, GoesRoundTheFocusedControlAndLeavesListsToTheirRows) {
    FocusRing::install();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* flat = new QPushButton(QStringLiteral("Connection Guide"), &window);
    flat->setFlat(true);
    QStringListModel rows({QStringLiteral("A")});
    auto* list = new QListView(&window);
    list->setModel(&rows);
    layout->addWidget(flat);
    layout->addWidget(list);
    showActive(window);

    // Someone working with the keyboard.
    QTest::keyClick(&window, Qt::Key_Shift);
    flat->setFocus();
    auto* ring = window.findChild<FocusRing*>();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->widget(), flat);
    EXPECT_EQ(ring->geometry(),
              flat->geometry().adjusted(-FocusRing::margin, -FocusRing::margin, FocusRing::margin, FocusRing::margin));
    list->setFocus();
    EXPECT_FALSE(ring->isVisible());
    EXPECT_FALSE(FocusRing::rings(list));
}

TEST(FocusRing, ShowsAfterTheKeyboardMovesTheFocusAndNotAfterAClick) {
    FocusRing::install();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QPushButton(QStringLiteral("Refresh"), &window);
    auto* second = new QPushButton(QStringLiteral("Apply Port"), &window);
    layout->addWidget(first);
    layout->addWidget(second);
    showActive(window);
    const auto ringed = [&]() -> QWidget* {
        auto* ring = window.findChild<FocusRing*>();
        return ring && ring->isVisible() ? ring->widget() : nullptr;
    };

    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(ringed(), nullptr);
    EXPECT_FALSE(FocusRing::isShown());
    // Focus a program moves keeps the way the user works.
    first->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(ringed(), nullptr);

    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(ringed(), second);
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(ringed(), nullptr);
    QTest::keyClick(first, Qt::Key_Shift);
    EXPECT_EQ(ringed(), first);
}

// ---- Rows of buttons as one Tab stop.

TEST(RovingFocus, MakesAColumnOfRowsOneTabStopWalkedWithTheArrowKeys) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* search = new QLineEdit(&window);
    layout->addWidget(search);
    QList<QAbstractButton*> rows;
    for (const char* name : {"Firefox", "GIMP", "Inkscape"}) {
        rows.append(new QPushButton(QLatin1String(name), &window));
        layout->addWidget(rows.last());
    }
    auto* after = new QPushButton(QStringLiteral("Return to Action"), &window);
    layout->addWidget(after);
    RovingFocus focus;
    focus.setButtons(rows);
    showActive(window);

    search->setFocus();
    QTest::keyClick(search, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rows[0]);
    QTest::keyClick(rows[0], Qt::Key_Down);
    QTest::keyClick(rows[1], Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows[2]);
    QTest::keyClick(rows[2], Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows[2]) << "the last row stays";
    QTest::keyClick(rows[2], Qt::Key_Home);
    EXPECT_EQ(QApplication::focusWidget(), rows[0]);
    QTest::keyClick(rows[0], Qt::Key_End);
    QTest::keyClick(rows[2], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "one Tab leaves the rows";
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), rows[2]) << "and Shift+Tab comes back to the row last focused";

    // New rows keep the stop where it was while it is still listed.
    focus.setButtons({rows[0], rows[2]});
    EXPECT_EQ(focus.stop(), rows[2]);
}

// ---- Tab order of widgets made late.

TEST(TabOrder, PutsWidgetsMadeLaterInPlaceAndKeepsTheRestOfTheChain) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* search = new QLineEdit(&window);
    auto* done = new QPushButton(QStringLiteral("Done"), &window);
    layout->addWidget(search);
    layout->addWidget(done);
    // Rows made after "Done", shown between the two.
    auto* first = new QPushButton(QStringLiteral("First"), &window);
    auto* label = new QWidget(&window); // takes no focus
    auto* second = new QPushButton(QStringLiteral("Second"), &window);
    layout->insertWidget(1, second);
    layout->insertWidget(1, label);
    layout->insertWidget(1, first);
    showActive(window);

    EXPECT_EQ(TabOrder::chain(search, {first, label, second}), second);
    EXPECT_EQ(TabOrder::stops(&window), (QList<QWidget*>{search, first, second, done}));
}

} // namespace
