// The main window used as a screen reader uses it (through QAccessible, offscreen): what a page paints for the user to
// act on is found by its name and does what a click does, and every switch, whichever way it is toggled, stores the
// change and then reads back what was stored.

#include "shell/ShownMainWindow.hpp"

#include "Pages/Mappings/ProductMappings.hpp"
#include "ViewKit/ProductTheme.hpp"

#include <QAccessible>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The first object under `root` (the root included) that matches, depth first.
QAccessibleInterface* find(QAccessibleInterface* root, const std::function<bool(QAccessibleInterface*)>& matches) {
    // The recursion passes each child on unchecked, so a null or invalid one ends its branch here.
    if (!root || !root->isValid())
        return nullptr;
    // An object is tested before its children, so when a container and something inside it both
    // match, the outer one is returned.
    if (matches(root))
        return root;
    for (int child = 0; child < root->childCount(); ++child) {
        if (QAccessibleInterface* found = find(root->child(child), matches))
            return found;
    }
    return nullptr;
}

// Role and name must both match, and the name in full, so "Stop" would not find "Enable Stop". The
// result is null when nothing under the window matches.
QAccessibleInterface* named(QWidget* window, QAccessible::Role role, const QString& name) {
    return find(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface* object) {
        return object->role() == role && object->text(QAccessible::Name) == name;
    });
}

// A failed ASSERT here leaves only this function: the failure is recorded and the calling test
// runs on.
void act(QAccessibleInterface* control, const QString& action) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->actionInterface()->actionNames().contains(action))
        << control->actionInterface()->actionNames().join(QLatin1Char(',')).toStdString();
    // The action goes through the accessible interface, with no mouse or key event sent by the
    // test. The main thread is drained before returning, so callers can check the effects at once.
    control->actionInterface()->doAction(action);
    drainMainThread();
}

using AccessibleWindow = ShownMainWindow;

TEST_F(AccessibleWindow, TheOverviewsPaintedAttentionButtonIsFoundAndPressedAsAClickWould) {
    show(ProductSection::overview);
    QAccessibleInterface* review = named(window.get(), QAccessible::Button, QStringLiteral("Review & Approve Lights"));
    ASSERT_NE(review, nullptr) << "the button is under its row";
    EXPECT_EQ(review->parent()->role(), QAccessible::ListItem);
    EXPECT_EQ(review->parent()->text(QAccessible::Name),
              QStringLiteral("Lights, Local approval required · /lights/on"));
    act(review, QAccessibleActionInterface::pressAction());
    // The lookup runs after act() has returned, so the sheet has to open without blocking the
    // press that opened it.
    auto* sheet = window->findChild<QDialog*>(QStringLiteral("scriptReviewSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // Closes the sheet so that it is not still open when the window is torn down.
    sheet->reject();
}

TEST_F(AccessibleWindow, AMappingsSwitchToggledThroughAssistiveTechnologyIsStoredAndReadBackAsStored) {
    showFlatMappings();
    QAccessibleInterface* stop = named(window.get(), QAccessible::CheckBox, QStringLiteral("Enable Stop"));
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->state().checked);
    act(stop, QAccessibleActionInterface::toggleAction());
    // The model in memory and the stored settings are checked apart: a change that was made but
    // never saved would pass this line and fail the next.
    EXPECT_FALSE(model->settings().mappings.at(0).enabled());
    EXPECT_FALSE(stored().mappings.at(0).enabled());
    // The interface found before the toggle is read again, so the switch has to survive its row's
    // refresh. A row that replaced its controls would leave this pointer stale.
    EXPECT_FALSE(stop->state().checked);
    EXPECT_EQ(stop->parent()->text(QAccessible::Name), QStringLiteral("Stop, /keynote/stop, Disabled"))
        << "a switched-off row says so";
    // The second toggle covers the way back: on to off above, off to on here, with the stored
    // value following both times.
    act(stop, QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(stored().mappings.at(0).enabled());
    EXPECT_TRUE(stop->state().checked);
}

TEST_F(AccessibleWindow, ASwitchTheModelRefusesReadsBackOff) {
    showFlatMappings();
    QAccessibleInterface* fog = named(window.get(), QAccessible::CheckBox, QStringLiteral("Enable Fog"));
    ASSERT_NE(fog, nullptr);
    act(fog, QAccessibleActionInterface::toggleAction());
    // The index counts within localActions(), not within the whole list of mappings that the test
    // above indexes.
    EXPECT_FALSE(model->settings().localActions().at(1).enabled()) << "an unapproved script stays off";
    // A refusal changes nothing in the settings, so the switch has to show the model's value
    // rather than the state the toggle asked for.
    EXPECT_FALSE(fog->state().checked);
    auto* page = qobject_cast<ProductMappings*>(window->content()->page(ProductSection::mappings));
    // The refusal also leaves its reason in the page's state, so the switch does not just fall
    // back without a word.
    EXPECT_EQ(page->state().error(), QStringLiteral("Approve this script revision before enabling it."));
}

TEST_F(AccessibleWindow, ARowsCopyControlSaysWhichRowAndCopiesItsAddress) {
    showFlatMappings();
    QAccessibleInterface* copy = named(window.get(), QAccessible::Button, QStringLiteral("Copy address of Pause"));
    act(copy, QAccessibleActionInterface::pressAction());
    EXPECT_EQ(desktop.clipboard().text(), QStringLiteral("/spotify/pause"));
    // The name is read from the same interface, because it has changed with the press: a new
    // search for "Copy address of Pause" would no longer find this button.
    EXPECT_EQ(copy->text(QAccessible::Name), QStringLiteral("Copied address of Pause"));
}

TEST_F(AccessibleWindow, ASettingsSwitchToggledThroughAssistiveTechnologyIsStored) {
    show(ProductSection::settings);
    QAccessibleInterface* start =
        named(window.get(), QAccessible::CheckBox, QStringLiteral("Start receiver when Quorvel opens"));
    ASSERT_NE(start, nullptr);
    // The switch has to start off, or the checks for true below would prove nothing about the
    // toggle.
    EXPECT_FALSE(start->state().checked);
    act(start, QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(model->settings().startReceiverOnLaunch());
    EXPECT_TRUE(stored().startReceiverOnLaunch());
    EXPECT_TRUE(start->state().checked);
}

TEST_F(AccessibleWindow, TheAppearanceIsARadioGroupWhosePressChoosesTheScheme) {
    show(ProductSection::settings);
    // Inside the card of the same name, which is a group too.
    QAccessibleInterface* dark = named(window.get(), QAccessible::RadioButton, QStringLiteral("Dark"));
    ASSERT_NE(dark, nullptr);
    // The group is reached upwards from its button. A search by role and name would return the
    // card, since find() tests the outer object first.
    QAccessibleInterface* group = dark->parent();
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Appearance"));
    act(dark, QAccessibleActionInterface::pressAction());
    EXPECT_EQ(ProductTheme::shared().appearance(), ProductAppearance::dark);
    EXPECT_TRUE(dark->state().checked);
    // The theme is shared by the whole process and outlives this fixture, so the choice is put
    // back for the tests that run after it.
    ProductTheme::shared().setAppearance(ProductAppearance::system);
}

} // namespace
