/*
 * Drives the settings page with simulated clicks and key presses, then checks the widgets, the
 * model and the fake desktop behind them. The fixture wires a real page to a model on the fake
 * desktop's store and to a permissions object whose probe gives scripted answers. Tests find
 * widgets by object name, act on them, and usually call settle() before reading the result,
 * because many updates arrive through the main thread's queue. Where a result is read before
 * settle(), that timing is part of the check. Tests about focus first wait for the page's window
 * to become active.
 */
#include "Pages/Settings/ProductSettings.hpp"
#include "ViewKit/ProductStyle.hpp"
#include "ViewKit/ProductTheme.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "ViewKit/State/ProductAppearance.hpp"
#include "ViewKit/SwitchToggle.hpp"

#include "support/FakeDesktop.hpp"
#include "support/MessageBoxTexts.hpp"
#include "support/RunTask.hpp"

#include "Platform/Office/Impress/ImpressPresenter.hpp"
#include "Runtime/SerialQueue.hpp"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Members are built in declaration order and destroyed in reverse. The desktop therefore comes
// first, since the model and the page take parts of it, and the page comes last, so it goes before
// what it was built on.
class SettingsPageWidget : public ::testing::Test {
protected:
    // A destructor's body runs before the members are destroyed, so the wait happens while the
    // probe's captured fixture, its counter and the page still exist for any job in flight.
    ~SettingsPageWidget() override {
        waitUntil([] { return SerialQueue::jobsInFlight() == 0; });
    }

    FakeDesktop desktop;
    VarnelModel model{desktop.keyValueStore()};
    // LibreOffice is closed, and its profile holds an acceptor the user set: Turn On leaves it unless told to
    // replace it.
    static inline const QString usersAcceptor = QStringLiteral("socket,host=localhost,port=2002;urp;");
    // Counts probes that were told to replace the acceptor. It is atomic so that a test can poll
    // it while the probe runs on another thread.
    std::atomic<int> replacements = 0;
    ProductPermissions permissions{[](ProductPermissions::Target) { return false; },
                                   [this](ProductPermissions::Target, ProductPermissions::ProbeKind kind) {
                                       using Status = ProductPermissions::Status;
                                       // The target is ignored, so every target gets the same
                                       // answer for a given kind. Silent falls out of the switch
                                       // to plain "not running", prompt adds the failure that
                                       // leads to the question, and replacing is counted and
                                       // succeeds.
                                       switch (kind) {
                                       case ProductPermissions::ProbeKind::silent:
                                           break;
                                       case ProductPermissions::ProbeKind::prompt:
                                           // The failure carries two strings: the sentence the row
                                           // shows after "Not running", and the bare acceptor,
                                           // which the question quotes.
                                           return Status::appNotRunning().withFailure(
                                               ImpressPresenter::ownAcceptorText(usersAcceptor), usersAcceptor);
                                       case ProductPermissions::ProbeKind::replacingOwnAcceptor:
                                           ++replacements;
                                           return Status::acceptsAtStart();
                                       }
                                       return Status::appNotRunning();
                                   }};
    // Filled by the page's callback in the order things are opened. Declared before the page, so
    // it outlives it.
    QStringList opened;
    ProductSettings page{model, permissions, desktop.autostart(),
                         [this](const QString& identifier) { opened.append(identifier); }};

    // A missing name is reported but null is still returned, because gtest's ASSERT macros work
    // only in functions returning void. The name and the type must both match the widget.
    template <class T> T* child(const char* name) {
        T* found = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void settle() { drainMainThread(); }
};

// Takes one field through three states: 8000 is saved, 70000 is refused while it is being typed,
// and 7000 clears the error.
TEST_F(SettingsPageWidget, TypingAPortAndApplyingSavesItAndABadOneIsRefusedAsTyped) {
    page.show();
    page.activateWindow();
    // A widget reports hasFocus() only in an active window, so the focus check below depends on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    settle();
    auto* field = child<QLineEdit>("portField");
    auto* apply = child<QPushButton>("applyPort");
    EXPECT_EQ(field->text(), QStringLiteral("9000"));
    EXPECT_FALSE(apply->isEnabled());
    // The receiver is stopped: nothing to stop first.
    EXPECT_FALSE(child<QLabel>("portCaption")->isVisible());

    // With the old text selected, the typed digits replace 9000 instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("8000"));
    settle();
    // Stops here if the button is off, since a click on a disabled button does nothing and the
    // later checks would only fail confusingly.
    ASSERT_TRUE(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    settle();
    EXPECT_EQ(model.settings().port, 8000);
    EXPECT_FALSE(child<QWidget>("settingsErrorBanner")->isVisible());
    // Apply Port turned off: the focus goes back to the port, not on to the next card.
    EXPECT_TRUE(field->hasFocus());

    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("70000"));
    settle();
    EXPECT_FALSE(apply->isEnabled());
    // The click lands on a disabled button, so the saved port stays 8000 and the error shown comes
    // from the typing alone, at the field and not in the banner.
    QTest::mouseClick(apply, Qt::LeftButton);
    settle();
    EXPECT_EQ(model.settings().port, 8000);
    EXPECT_FALSE(child<QWidget>("settingsErrorBanner")->isVisible());
    EXPECT_TRUE(child<QLabel>("portError")->isVisible());
    EXPECT_EQ(child<QLabel>("portError")->text(), QStringLiteral("Enter a UDP port from 1 to 65535."));
    EXPECT_TRUE(ProductStyle::isInvalid(field));

    // Removing the last digit turns 70000 into 7000, which is in range, so the error goes without
    // Apply being pressed.
    QTest::keyClick(field, Qt::Key_Backspace);
    settle();
    EXPECT_FALSE(child<QLabel>("portError")->isVisible());
    EXPECT_FALSE(ProductStyle::isInvalid(field));
}

// Checked and enabled are separate here: the mask switch starts on but unavailable, and turning on
// the restore switch makes it available.
TEST_F(SettingsPageWidget, TheMaskSwitchBecomesAvailableWhenTheOutputIsRestored) {
    page.show();
    settle();
    auto* restore = child<SwitchToggle>("option2");
    auto* mask = child<SwitchToggle>("option3");
    EXPECT_TRUE(mask->isChecked());
    EXPECT_FALSE(mask->isEnabled());
    QTest::mouseClick(restore, Qt::LeftButton);
    settle();
    EXPECT_TRUE(model.settings().restoreZEDIExternalOutput());
    EXPECT_TRUE(mask->isEnabled());
}

TEST_F(SettingsPageWidget, TheAppearancePickerSwitchesAndStoresTheScheme) {
    page.show();
    settle();
    auto* picker = child<SegmentedControl>("appearancePicker");
    QTest::mouseClick(picker->segment(1), Qt::LeftButton);
    // Read without settle(): the theme and the store have to change within the click itself.
    EXPECT_EQ(ProductTheme::shared().appearance(), ProductAppearance::dark);
    EXPECT_EQ(storedAppearance(desktop.keyValueStore()), ProductAppearance::dark);
    EXPECT_TRUE(ProductTheme::shared().isDark());
    // The theme is shared by the whole process, so this last choice also keeps dark from carrying
    // over into later tests.
    QTest::mouseClick(picker->segment(0), Qt::LeftButton);
    EXPECT_EQ(storedAppearance(desktop.keyValueStore()), ProductAppearance::system);
}

// The page is not shown: QTest sends the clicks straight to the buttons, and the callback has run
// by the time they return.
TEST_F(SettingsPageWidget, TheProductCardOpensWhatsNewAndAbout) {
    QTest::mouseClick(child<QPushButton>("openChangelog"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("openAbout"), Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("changelog"), QStringLiteral("about")}));
}

TEST_F(SettingsPageWidget, TheLoginSwitchRegistersTheAutostartEntry) {
    page.show();
    settle();
    auto* login = child<SwitchToggle>("loginSwitch");
    QTest::mouseClick(login, Qt::LeftButton);
    // Must be read before settle(): registration is still pending right after the click, and
    // draining the queue finishes it and frees the switch.
    EXPECT_TRUE(page.state().isLoginBusy());
    settle();
    EXPECT_TRUE(login->isEnabled());
    EXPECT_TRUE(login->isChecked());
    EXPECT_EQ(desktop.autostart().status(), Autostart::Status::enabled);
}

// Turning accessibility on from the keyboard leaves the button in place, unavailable, with the focus on it, so nothing
// on the page moves and a reader stays on the row.
TEST_F(SettingsPageWidget, AccessibilityTurnOnStaysInPlaceWithTheFocusOnceUsed) {
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    settle();
    auto* turnOn = child<QPushButton>("requestAccessibility");
    ASSERT_TRUE(turnOn->isVisible());
    // Taken in page coordinates before the press, so any shift in the layout shows up as a
    // different point afterwards.
    const QPoint where = turnOn->mapTo(&page, QPoint());
    turnOn->setFocus(Qt::TabFocusReason);
    desktop.accessibility().setEnabled(true); // what turning the bus on does
    QTest::keyClick(turnOn, Qt::Key_Space);
    settle();
    EXPECT_EQ(child<QLabel>("accessibilityStatus")->text(), QStringLiteral("On"));
    EXPECT_TRUE(turnOn->isVisible());
    EXPECT_TRUE(turnOn->hasFocus());
    EXPECT_EQ(turnOn->mapTo(&page, QPoint()), where);
    // Unavailable: another press asks nothing more.
    QTest::keyClick(turnOn, Qt::Key_Space);
    settle();
    // One prompt in total shows that the first press asked and the second did not.
    EXPECT_EQ(desktop.accessibility().promptCount(), 1);
    // Once the focus leaves, it is plainly disabled.
    child<QPushButton>("refreshPermissions")->setFocus(Qt::TabFocusReason);
    // Qt takes the focus from a widget that is disabled, so the button can become truly disabled
    // only once the focus has moved. That happens during the focus change, without settle().
    EXPECT_FALSE(turnOn->isEnabled());
}

// Asks twice: Enter keeps the user's acceptor the first time, and the second round replaces it.
TEST_F(SettingsPageWidget, TurnOnAsksOverTheWindowBeforeReplacingTheUsersAcceptorAndEnterKeepsIt) {
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    settle();
    auto* turnOn = child<QPushButton>("requestAutomationImpress");
    // The question on screen; a closed one is deleted later.
    const auto question = [this]() -> QMessageBox* {
        // Searches directly instead of through child(), because finding no box is a valid answer
        // here and a closed box may still be among the page's children.
        for (auto* box : page.findChildren<QMessageBox*>(QStringLiteral("acceptorQuestion")))
            if (box->isVisible())
                return box;
        return nullptr;
    };

    QTest::mouseClick(turnOn, Qt::LeftButton);
    // The question depends on the prompt probe's answer, so it may not be open when the click
    // returns.
    ASSERT_TRUE(waitUntil([&] { return question(); }));
    QMessageBox* box = question();
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // Said as an alert when it opens, as every message box is.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->role(), QAccessible::AlertMessage);
    EXPECT_EQ(box->parentWidget(), &page);
    EXPECT_EQ(shownTexts(*box), (QStringList{SettingsPageState::acceptorQuestionTitle(),
                                             SettingsPageState::acceptorQuestionText(usersAcceptor)}));
    // The question is the box's first line; its title bar names it short, never cut.
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Replace Connection Setting?"));
    EXPECT_EQ(box->defaultButton(), box->findChild<QPushButton*>(QStringLiteral("keepAcceptor")));
    // Enter takes the safe answer: the setting stays, and the row says so.
    QTest::keyClick(box, Qt::Key_Return);
    settle();
    EXPECT_EQ(question(), nullptr);
    // Zero shows that the replacing probe was never run, not merely that the row's text stayed the
    // same.
    EXPECT_EQ(replacements, 0);
    EXPECT_EQ(child<QLabel>("automationStatusImpress")->text(),
              "Not running \u00b7 " + ImpressPresenter::ownAcceptorText(usersAcceptor));

    QTest::mouseClick(turnOn, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return question(); }));
    // Looks the box up again, since the earlier pointer belongs to the question already closed.
    QTest::mouseClick(question()->findChild<QPushButton*>(QStringLiteral("replaceAcceptor")), Qt::LeftButton);
    // The counter rises inside the probe, before its answer is returned, so the test also waits
    // for the check to end. The target polled for the Impress row is the one called keynote.
    ASSERT_TRUE(waitUntil(
        [this] { return replacements == 1 && !permissions.isChecking(ProductPermissions::Target::keynote); }));
    settle();
    EXPECT_EQ(child<QLabel>("automationStatusImpress")->text(),
              "Not running \u00b7 will accept Quorvel when it starts");
    EXPECT_FALSE(turnOn->isVisible());
}

} // namespace

namespace {

// Keyboard control on a desktop that asks first: Turn On works from the keyboard, and the desktop's answer redraws
// the row alone; a Turn On that goes away hands its focus on within the card.
TEST_F(SettingsPageWidget, KeyboardControlIsTurnedOnFromTheKeyboardAndItsRowRedrawsAlone) {
    // The fake is set before the page is shown, so the first drawing already reads "Off". The true
    // passed to setAccess goes with a visible Turn On; the later calls pass false and the button
    // is gone.
    auto& keyboard = desktop.syntheticKeyboard();
    keyboard.setMayPostEvents(false);
    keyboard.setConsent(KeyboardConsent::off);
    keyboard.setAccess(true, QStringLiteral("The desktop asks you each time Quorvel starts."));
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    settle();
    auto* status = child<QLabel>("keyboardStatus");
    auto* turnOn = child<QPushButton>("requestKeyboard");
    EXPECT_EQ(status->text(), QStringLiteral("Off"));
    ASSERT_TRUE(turnOn->isVisible());
    EXPECT_EQ(turnOn->accessibleName(), QStringLiteral("Turn on keyboard control"));
    EXPECT_EQ(turnOn->accessibleDescription(), QStringLiteral("The desktop asks you each time Quorvel starts."));
    turnOn->setFocus(Qt::TabFocusReason);
    QTest::keyClick(turnOn, Qt::Key_Space);
    // Counted before settle(), so the request has to go out during the key press.
    EXPECT_EQ(keyboard.accessRequests(), 1);

    // Nothing else is drawn again: a stand-in elsewhere on the page survives the change.
    auto* elsewhere = child<QLabel>("accessibilityStatus");
    elsewhere->setText(QStringLiteral("untouched"));
    // Plays the desktop's part: its question is now open, so the row waits and Turn On is
    // withdrawn.
    keyboard.setConsent(KeyboardConsent::asking);
    keyboard.setAccess(false, QStringLiteral("The desktop asks you each time Quorvel starts."));
    settle();
    EXPECT_EQ(status->text(), QStringLiteral("Waiting for your answer"));
    EXPECT_FALSE(turnOn->isVisible());
    // A hidden button cannot keep the focus, so it has to pass to another control on the card.
    EXPECT_TRUE(child<QPushButton>("refreshPermissions")->hasFocus());
    EXPECT_EQ(elsewhere->text(), QStringLiteral("untouched"));

    // The user's consent arrives: events may now be posted, and the row goes from waiting to "On"
    // while the marked label elsewhere keeps its text.
    keyboard.setMayPostEvents(true);
    keyboard.setConsent(KeyboardConsent::given);
    keyboard.setAccess(false, QStringLiteral("The desktop asks you each time Quorvel starts."));
    settle();
    EXPECT_EQ(status->text(), QStringLiteral("On"));
    EXPECT_EQ(child<QLabel>("keyboardCaption")->text(),
              QStringLiteral("The desktop asks you each time Quorvel starts."));
    EXPECT_EQ(elsewhere->text(), QStringLiteral("untouched"));
}

} // namespace
