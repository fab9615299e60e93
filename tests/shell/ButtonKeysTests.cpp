/*
 * Checks which button Return and keypad Enter press in a dialog: the focused one while the default
 * is disabled or hidden, the default once it can be pressed again, and neither when the focused
 * button accepts the key itself. Each case gets a new dialog, shown and active before the test
 * body starts. A test then sets the focus, sends its key to the focused widget and counts the
 * clicks.
 */
#include "ViewKit/ButtonKeys.hpp"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A button that takes Return for itself, as the shortcut recorder does while it records.
class KeyTakingButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // Accepting the event without calling the base class means no click here, and stops the key
    // from travelling up to the dialog, which would press its default.
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
};

// The name becomes the suffix of the test's name, so it must be unique and hold only letters,
// digits or underscores.
struct ReturnCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class ButtonKeysTest : public ::testing::TestWithParam<ReturnCase> {
protected:
    QDialog dialog;
    // The dialog owns its buttons and is declared before them, because their initialisers take its
    // address as parent.
    QPushButton* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    QPushButton* save = new QPushButton(QStringLiteral("Save"), &dialog);
    KeyTakingButton* recorder = new KeyTakingButton(QStringLiteral("Record"), &dialog);

    void SetUp() override {
        // Runs before every test in the same process, so installing has to bear being repeated.
        ButtonKeys::install();
        auto* row = new QHBoxLayout(&dialog);
        for (QPushButton* button : {cancel, save, static_cast<QPushButton*>(recorder)}) {
            // An auto-default button becomes the dialog's default when it takes the focus, so
            // Return would press Cancel whatever ButtonKeys did.
            button->setAutoDefault(false);
            row->addWidget(button);
        }
        save->setDefault(true);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // Until the dialog is active, focusWidget() does not give its focused button and press()
        // would have no target.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    void press() { QTest::keyClick(QApplication::focusWidget(), GetParam().key, GetParam().modifiers); }
};

TEST_P(ButtonKeysTest, PressesTheFocusedButtonWhileTheDefaultCannotBePressed) {
    QSignalSpy cancelled(cancel, &QPushButton::clicked);
    QSignalSpy saved(save, &QPushButton::clicked);
    cancel->setFocus(Qt::TabFocusReason);
    save->setEnabled(false);
    press();
    EXPECT_EQ(cancelled.size(), 1);
    // Enabled again before it is hidden, so that being hidden is the only thing that keeps Save
    // from being pressed.
    save->setEnabled(true);
    save->hide();
    press();
    EXPECT_EQ(cancelled.size(), 2);
    save->show();
    press();
    // Cancel still has the focus, but its count stays at 2 and Save's goes from 0 to 1.
    EXPECT_EQ(cancelled.size(), 2) << "a default that can be pressed is pressed";
    EXPECT_EQ(saved.size(), 1);
}

TEST_P(ButtonKeysTest, LeavesTheKeyToAButtonThatTakesIt) {
    QSignalSpy recorded(recorder, &QPushButton::clicked);
    QSignalSpy saved(save, &QPushButton::clicked);
    recorder->setFocus(Qt::TabFocusReason);
    press();
    EXPECT_EQ(recorded.size(), 0);
    EXPECT_EQ(saved.size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ButtonKeysTest,
                         ::testing::Values(ReturnCase{"Return", Qt::Key_Return, Qt::NoModifier},
                                           ReturnCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
