/*
 * Drives the guided builder and two of its widgets, the menu browser and the shortcut recorder,
 * with simulated clicks and keys, then checks what they show and which state or row results.
 * Widgets are found by object name, so those names are a contract between the views and these
 * tests. Builder tests set up the fixture's services and desktop first, call showView, then walk
 * from application to choice to parameters; the helpers settle the view after each click so that
 * the next lookup sees the finished page. Browser and recorder tests mostly build their widget
 * directly and need no builder view.
 */
#include "Pages/Builder/GuidedBuilderView.hpp"
#include "Pages/Builder/MenuBrowser.hpp"
#include "Pages/Builder/RecorderButton.hpp"
#include "Platform/Keys/ShortcutText.hpp"
#include "ViewKit/LineLimitedLabel.hpp"
#include "ViewKit/MenuButton.hpp"
#include "ViewKit/ProductStyle.hpp"
#include "ViewKit/ScriptSourceView.hpp"
#include "ViewKit/SegmentedControl.hpp"

#include "state/BuilderFixture.hpp"
#include "support/CaseName.hpp"
#include "support/FakeDesktop.hpp"
#include "support/MessageBoxTexts.hpp"
#include "support/SpokenName.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace {

using Kind = Outcome::Kind;

// Visible children of a kind with an object name, in creation order.
template <class T> QList<T*> visible(QWidget* root, const QString& name) {
    QList<T*> found;
    for (T* child : root->findChildren<T*>(name)) {
        // Visibility is judged relative to the root, so a widget on a hidden page is left out,
        // while a root that is not itself on screen does not hide all its children.
        if (child->isVisibleTo(root))
            found.append(child);
    }
    return found;
}

// A null result is how the tests read "not on the page", so a plain EXPECT_FALSE on it proves
// absence. With several matches the first one is returned and the others go unnoticed.
template <class T> T* one(QWidget* root, const QString& name) {
    const auto found = visible<T>(root, name);
    return found.isEmpty() ? nullptr : found.front();
}

QString labelText(QWidget* root, const QString& name) {
    auto* label = one<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<none>");
}

class BuilderView : public BuilderTest {
protected:
    std::unique_ptr<GuidedBuilderView> view;

    void TearDown() override {
        // The view was built on the fixture's model, so it goes before the base class takes the
        // fixture down.
        view.reset();
        BuilderTest::TearDown();
    }

    // Callers may pass an initial row or their own step address, but the services are always taken
    // from the fixture. A test that needs other services or desktop access therefore changes those
    // members before this call.
    GuidedBuilderView& showView(GuidedBuilderView::Options options = {}) {
        // A model the test has already made is kept, so a test can prepare one before showing the
        // view.
        if (!model)
            makeModel();
        if (options.stepAddress.isEmpty())
            options.stepAddress = QStringLiteral("/show/step");
        options.services = services.make();
        view = std::make_unique<GuidedBuilderView>(*model, std::move(options));
        // A fixed size gives the layout the same room in each test that comes through here.
        view->resize(640, 560);
        view->show();
        settleView();
        return *view;
    }

    // The order matters: loading has to end first, then queued work is delivered, then the view
    // redraws from the resulting state, and a last turn lets the layout show new widgets. A
    // loading timeout is recorded as a failure but does not stop the test. Do not call this while
    // a load is deliberately held back.
    void settleView() {
        EXPECT_TRUE(waitUntil([this] { return !view->state().loading(); }));
        drainMainThread();
        view->refreshNow();
        drainMainThread(); // a layout shows the widgets added to a visible parent on the next turn
    }

    // Clicks the browser row of the application, or the Default app row for the empty identifier.
    void clickApp(const QString& bundleID) {
        QAbstractButton* row = nullptr;
        if (bundleID.isEmpty()) {
            row = one<QAbstractButton>(view.get(), QStringLiteral("defaultAppRow"));
        } else {
            for (auto* candidate : visible<QAbstractButton>(view.get(), QStringLiteral("appRow"))) {
                if (candidate->property("bundleID").toString() == bundleID)
                    row = candidate;
            }
        }
        // An ASSERT leaves only this helper, not the test that called it. The caller runs on with
        // the failure recorded, and the printed identifier tells which row was not found.
        ASSERT_TRUE(row) << bundleID.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
        settleView();
    }

    void clickChoice(const QString& label) {
        QAbstractButton* row = nullptr;
        // Rows are matched by accessible name, so a choice whose spoken name differs from its
        // expected label is not found and the helper fails.
        for (auto* candidate : visible<QAbstractButton>(view.get(), QStringLiteral("choiceRow"))) {
            if (candidate->accessibleName() == label)
                row = candidate;
        }
        ASSERT_TRUE(row) << label.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
        settleView();
    }
};

TEST_F(BuilderView, BrowserSearchesAndOpensTheChosenApplication) {
    // The list of installed applications is held open to catch the view while it is still
    // searching. That is why the view is built by hand here: showView settles, and settling waits
    // for loading to end, which needs the completion further down.
    services.holdInstalled = true;
    makeModel();
    GuidedBuilderView::Options options;
    options.stepAddress = QStringLiteral("/show/step");
    options.services = services.make();
    view = std::make_unique<GuidedBuilderView>(*model, std::move(options));
    view->show();
    view->refreshNow();
    drainMainThread();
    EXPECT_TRUE(one<QWidget>(view.get(), QStringLiteral("findingApps")));
    EXPECT_TRUE(one<QWidget>(view.get(), QStringLiteral("defaultAppRow")));
    // Nothing has been picked yet, so there is no action to return to. The same button is expected
    // at the end, once an application has been chosen and then changed.
    EXPECT_FALSE(one<QWidget>(view.get(), QStringLiteral("returnToAction")));
    services.heldInstalled.complete();
    settleView();
    EXPECT_FALSE(one<QWidget>(view.get(), QStringLiteral("findingApps")));
    EXPECT_EQ(visible<QWidget>(view.get(), QStringLiteral("appRow")).size(), 3);

    // Of the three applications listed, "key" leaves one, which the next steps open and identify
    // as Keynote.
    QTest::keyClicks(one<QLineEdit>(view.get(), QStringLiteral("appSearch")), QStringLiteral("key"));
    settleView();
    EXPECT_FALSE(one<QWidget>(view.get(), QStringLiteral("defaultAppRow"))) << "typing hides the Default app row";
    ASSERT_EQ(visible<QAbstractButton>(view.get(), QStringLiteral("appRow")).size(), 1);
    clickApp(keynoteApp.bundleID);
    EXPECT_EQ(labelText(view.get(), QStringLiteral("appName")), QStringLiteral("Keynote"));
    EXPECT_TRUE(one<QWidget>(view.get(), QStringLiteral("choiceCard")));
    EXPECT_EQ(visible<QWidget>(view.get(), QStringLiteral("choiceRow")).size(), 12);
    EXPECT_FALSE(one<QWidget>(view.get(), QStringLiteral("validationMessage"))) << "nothing chosen, nothing said";
    // The button is already on the page before a choice is made, but disabled, so the lookup must
    // succeed and only the enabled state is tested.
    EXPECT_FALSE(one<QPushButton>(view.get(), QStringLiteral("testAction"))->isEnabled());

    QTest::mouseClick(one<QPushButton>(view.get(), QStringLiteral("changeApplication")), Qt::LeftButton);
    settleView();
    EXPECT_TRUE(one<QWidget>(view.get(), QStringLiteral("returnToAction")));
}

// One row of the page table. The choice is both the row to click and the title expected
// afterwards; shown holds object names that have to be visible, not a full list of the page's
// controls.
struct PageCase {
    const char* label;
    AutomationApp app;
    QString choice;
    QStringList shown;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it a
// struct with no stream operator is printed as raw bytes. It has to stay in the namespace of the
// type.
void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.label;
}

// WithParamInterface adds only the parameter, because BuilderView already brings the test base
// class. TestWithParam would bring in a second one.
class ParameterPages : public BuilderView, public ::testing::WithParamInterface<PageCase> {};

TEST_P(ParameterPages, ShowTheChoicesControls) {
    const auto& c = GetParam();
    showView();
    clickApp(c.app.bundleID);
    clickChoice(c.choice);
    EXPECT_EQ(labelText(view.get(), QStringLiteral("actionTitle")), c.choice);
    for (const auto& name : c.shown)
        EXPECT_TRUE(one<QWidget>(view.get(), name)) << name.toStdString();
    // The card with the choices gives way to the page of the chosen action, and Change Action
    // becomes the way to pick another.
    EXPECT_FALSE(one<QWidget>(view.get(), QStringLiteral("choiceCard")));
    EXPECT_TRUE(one<QWidget>(view.get(), QStringLiteral("changeAction")));
}

// GoogleTest takes only letters, digits and underscores in a generated test name, so labels with
// spaces such as "go to slide" pass through caseName. Labels must stay distinct after that, since
// duplicate names are rejected.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ParameterPages,
    // Keys need only XTest, which the fake desktop offers; menus need the accessibility bus, which it has off.
    ::testing::Values(PageCase{"keyboard", editorApp, "Send a keyboard shortcut", {"shortcutRecorder"}},
                      PageCase{"menu", editorApp, "Choose a menu item", {"findMenuItems", "accessNotice"}},
                      PageCase{"file", GuidedBuilderState::generic(), "Open a file", {"chooseFile", "fileName"}},
                      PageCase{"web", GuidedBuilderState::generic(), "Open a web address", {"website"}},
                      PageCase{"playlist", spotifyApp, "Play Specific Playlist", {"spotifyContent", "fadeRow"}},
                      PageCase{"presentation", keynoteApp, "Start Specific Presentation", {"choosePresentation"}},
                      PageCase{"go to slide", keynoteApp, "Impress Go to Slide", {"slideSource", "slide"}},
                      PageCase{"open", editorApp, "Open or bring to front", {"bringForwardNote", "nameCard"}}),
    [](const auto& info) { return caseName(QString::fromUtf8(info.param.label)); });

// The keyboard page's notice and its words come from one reading: a keyboard that connects at the next ask never
// leaves the notice on screen without the reason it was shown for.
TEST_F(BuilderView, TheKeyboardNoticeSaysTheReasonOfTheReadingThatShowedIt) {
    showView();
    clickApp(editorApp.bundleID);
    clickChoice(QStringLiteral("Send a keyboard shortcut"));
    ASSERT_FALSE(one<QWidget>(view.get(), QStringLiteral("accessNotice"))) << "keys can be sent";

    const QString reason = QStringLiteral("Quorvel cannot send keys here: it cannot reach sway.");
    desktop.syntheticKeyboard().refuseNextAsk(reason);
    // One direct refresh, without settleView, because the refusal is set for the next ask only.
    // Settling also runs queued work and would refresh again, and a further reading could find the
    // keyboard available and take the notice away.
    view->refreshNow();
    auto* notice = one<QWidget>(view.get(), QStringLiteral("accessNotice"));
    ASSERT_TRUE(notice);
    auto* words = notice->findChild<QLabel*>();
    ASSERT_TRUE(words);
    EXPECT_EQ(words->text(), reason);
}

// The slide source changes what the field is for, and the field says so in its label and to a screen reader.
TEST_F(BuilderView, GoToSlidesSourceSwitchRelabelsTheSlideField) {
    showView();
    clickApp(keynoteApp.bundleID);
    clickChoice(QStringLiteral("Impress Go to Slide"));
    // This pointer is used again after the source is switched, so the test also relies on the
    // field being relabelled in place rather than replaced by a new one.
    auto* field = one<QLineEdit>(view.get(), QStringLiteral("slide"));
    ASSERT_TRUE(field);
    EXPECT_EQ(labelText(view.get(), QStringLiteral("slideLabel")), QStringLiteral("Slide number for Test"));
    EXPECT_EQ(spokenName(field), QStringLiteral("Slide number for Test"));
    // With the first source the slide comes from the cue, which is why the number typed here is
    // labelled as being for Test alone. The second source uses the number itself, so the label
    // loses "for Test" and the hint goes.
    EXPECT_EQ(labelText(view.get(), QStringLiteral("slideHint")),
              QStringLiteral("Each cue's integer argument picks the slide."));

    // Segments count from zero, so this is the second source.
    QTest::mouseClick(one<SegmentedControl>(view.get(), QStringLiteral("slideSource"))->segment(1), Qt::LeftButton);
    settleView();
    EXPECT_EQ(labelText(view.get(), QStringLiteral("slideLabel")), QStringLiteral("Slide number"));
    EXPECT_EQ(spokenName(field), QStringLiteral("Slide number"));
    EXPECT_EQ(one<QWidget>(view.get(), QStringLiteral("slideHint")), nullptr);
}

// A stored Apple Shortcut step opens on its page, which says it cannot run here; the menu offers it only as the
// current choice.
TEST_F(BuilderView, AStoredAppleShortcutStepSaysItCannotRunHere) {
    Mapping stored(QStringLiteral("/lights"), Action::shortcut);
    stored.shortcut = QStringLiteral("House Lights");
    GuidedBuilderView::Options options;
    // With an initial row the view opens straight on the action's page; no application or choice
    // is clicked first.
    options.initial = MappingRow(stored);
    showView(std::move(options));
    EXPECT_EQ(labelText(view.get(), QStringLiteral("actionTitle")), QStringLiteral("Run an Apple Shortcut"));
    EXPECT_EQ(one<QLineEdit>(view.get(), QStringLiteral("shortcutName"))->text(), QStringLiteral("House Lights"));
    EXPECT_EQ(labelText(view.get(), QStringLiteral("shortcutUnavailable")), GuidedBuilderState::shortcutUnavailable);
    // The menu is read through its button without being popped up. The entry for the stored action
    // is expected last, after the ordinary choices.
    const auto entries = MenuButton::menu(one<QPushButton>(view.get(), QStringLiteral("changeAction")))->actions();
    EXPECT_EQ(entries.back()->text(), QStringLiteral("Run an Apple Shortcut"));
}

TEST_F(BuilderView, WebPageHintsTheCompletedAddress) {
    showView();
    clickApp(editorApp.bundleID);
    clickChoice(QStringLiteral("Open a web address"));
    QTest::keyClicks(one<QLineEdit>(view.get(), QStringLiteral("website")), QStringLiteral("example.com"));
    settleView();
    EXPECT_EQ(labelText(view.get(), QStringLiteral("websiteHint")), QStringLiteral("Will open https://example.com"));
    EXPECT_EQ(labelText(view.get(), QStringLiteral("bringForwardNote")),
              QStringLiteral("This action can bring Photo Editor forward."));
    auto* save = one<QPushButton>(view.get(), QStringLiteral("saveAction"));
    // If Save is disabled, the failure prints the view's own validation message, which usually
    // names the cause.
    ASSERT_TRUE(save->isEnabled()) << labelText(view.get(), QStringLiteral("validationMessage")).toStdString();
    QList<MappingRow> finished;
    QObject::connect(view.get(), &GuidedBuilderView::stepFinished,
                     [&](const MappingRow& row) { finished.append(row); });
    // The count is checked straight after the click with no settling between, so stepFinished has
    // to be emitted before the click returns.
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1);
    // Asking for the Web alternative also checks the kind of action: std::get throws if the
    // variant holds another one.
    EXPECT_EQ(std::get<VisualAction::Web>(finished[0].visual()->operation).url, QUrl("https://example.com"));
}

// Each step hands the focus to what the user does next, never to the control that happens to follow the one that went.
TEST_F(BuilderView, TheFocusGoesWhereTheNextStepIsTaken) {
    showView();
    // Qt reports no focus widget unless one of the application's windows is active, so the window
    // is activated and waited for before focus is compared. The settling afterwards covers focus
    // moves that follow the activation.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    settleView();
    EXPECT_EQ(QApplication::focusWidget(), one<QWidget>(view.get(), QStringLiteral("appSearch")));
    clickApp(editorApp.bundleID);
    EXPECT_EQ(QApplication::focusWidget(), visible<QWidget>(view.get(), QStringLiteral("choiceRow")).value(0));
    clickChoice(QStringLiteral("Open a web address"));
    EXPECT_EQ(QApplication::focusWidget(), one<QWidget>(view.get(), QStringLiteral("website")));

    // Change Action marks the action being made, and another one chosen there takes the focus to its own first field.
    auto* change = one<QPushButton>(view.get(), QStringLiteral("changeAction"));
    // The menu is fetched from the button on each call, so a menu rebuilt after a new choice is
    // read as it is then. Returning the whole list proves that exactly one entry is marked, not
    // merely that the right one is among them.
    const auto checked = [&] {
        QStringList marked;
        for (QAction* action : MenuButton::menu(change)->actions())
            if (action->isChecked())
                marked.append(action->text());
        return marked;
    };
    EXPECT_EQ(checked(), QStringList{QStringLiteral("Open a web address")});
    // Focus is put on the button that opens the menu, as it would be for a keyboard user, so the
    // later move to the new page's control has a known starting point.
    change->setFocus(Qt::TabFocusReason);
    QAction* menuItem = nullptr;
    for (QAction* action : MenuButton::menu(change)->actions())
        if (action->text() == QStringLiteral("Choose a menu item"))
            menuItem = action;
    ASSERT_TRUE(menuItem);
    // Triggering the action chooses the entry without opening a popup, which would take the focus
    // itself.
    menuItem->trigger();
    settleView();
    EXPECT_EQ(checked(), QStringList{QStringLiteral("Choose a menu item")});
    // Its first control: reading menus needs the accessibility access this desktop has not given yet.
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "allowAccess");
}

// Two pages are walked by keyboard alone. In the application list, Tab enters and leaves while the
// arrow keys move between rows; on the action page, Tab order has to follow the reading order.
TEST_F(BuilderView, TheKeyboardReadsItInOrderAndTheApplicationsAreOneStop) {
    showView();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* search = one<QLineEdit>(view.get(), QStringLiteral("appSearch"));
    EXPECT_EQ(spokenName(search), QStringLiteral("Search installed apps"));
    search->setFocus(Qt::TabFocusReason);
    // Each key goes to whatever has the focus at that moment, so a run of presses follows the
    // focus as a real keyboard would. It needs a focused widget to start from.
    const auto press = [](int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); };
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), one<QWidget>(view.get(), QStringLiteral("defaultAppRow")));
    press(Qt::Key_Down);
    // Remembered so that the return by Shift+Tab can be compared with this very row, and not just
    // with some row of the same name.
    auto* first = QApplication::focusWidget();
    EXPECT_EQ(first->objectName(), QStringLiteral("appRow"));
    press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget()->objectName(), QStringLiteral("appRow")) << "the rows are one stop";
    EXPECT_NE(QApplication::focusWidget()->objectName(), QStringLiteral("defaultAppRow"));
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), first) << "Shift+Tab comes back to the row last focused";

    // The web address step: its field named by its label, and read before the name the step gets.
    clickApp(editorApp.bundleID);
    clickChoice(QStringLiteral("Open a web address"));
    auto* website = one<QLineEdit>(view.get(), QStringLiteral("website"));
    auto* name = one<QLineEdit>(view.get(), QStringLiteral("actionName"));
    EXPECT_EQ(spokenName(website), QStringLiteral("Web address"));
    EXPECT_EQ(spokenName(name), QStringLiteral("Action name"));
    website->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), name);
    press(Qt::Key_Backtab);
    // The first Shift+Tab goes from the name back to the address; this second one goes past it to
    // Change Action, the control before the field.
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), one<QWidget>(view.get(), QStringLiteral("changeAction")));
}

TEST_F(BuilderView, AFadeOutsideTheRangeIsReportedAsTypedAndAFadeInItShowsWhatIsStored) {
    showView();
    clickApp(spotifyApp.bundleID);
    clickChoice(QStringLiteral("Spotify Play"));
    auto* field = one<QLineEdit>(view.get(), QStringLiteral("fadeField"));
    auto* slider = one<QSlider>(view.get(), QStringLiteral("fadeSlider"));
    auto* save = one<QPushButton>(view.get(), QStringLiteral("saveAction"));
    ASSERT_TRUE(field && slider && save);
    // Selecting everything first makes the typed text replace the old value, and Return commits
    // it. Callers format numbers with QLocale so the decimal separator is the one the running
    // locale expects.
    const auto type = [&](const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settleView();
    };
    // One value beyond each end. The slider counts tenths from 0 to 100: 12 s would be 120 and
    // stops at 100, and -1 s would be -10 and stops at 0. State and field must keep 12 and -1, or
    // the clamped slider would silently turn a refused value into a valid one.
    for (const double outside : {12.0, -1.0}) {
        type(QLocale().toString(outside));
        EXPECT_EQ(view->state().fade(), outside) << "the slider never writes its clamped position back";
        EXPECT_EQ(slider->value(), outside > 0 ? 100 : 0);
        EXPECT_EQ(field->text(), QLocale().toString(outside));
        EXPECT_EQ(labelText(view.get(), QStringLiteral("validationMessage")),
                  QStringLiteral("Enter a fade duration from 0 to 10 seconds."));
        EXPECT_TRUE(ProductStyle::isInvalid(field)) << "the refused field is marked beside its sentence";
        EXPECT_FALSE(save->isEnabled());
    }

    // 0.15 s is 1.5 tenths, which rounds to 2, so field, slider and saved row all have to agree on
    // 0.2 s. It follows the refused -1, so this also shows that the invalid mark is cleared and
    // Save comes back.
    type(QLocale().toString(0.15, 'f', 2));
    EXPECT_EQ(field->text(), QLocale().toString(0.2, 'f', 1)) << "0.15 s is stored as 2 tenths";
    EXPECT_EQ(slider->value(), 2);
    EXPECT_FALSE(ProductStyle::isInvalid(field));
    ASSERT_TRUE(save->isEnabled());
    QList<MappingRow> finished;
    QObject::connect(view.get(), &GuidedBuilderView::stepFinished,
                     [&](const MappingRow& row) { finished.append(row); });
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0].standard()->fadeTenths, 2);
}

TEST_F(BuilderView, EditingAParameterRegeneratesThePreview) {
    showView();
    clickApp(editorApp.bundleID);
    auto* commands = one<QPushButton>(view.get(), QStringLiteral("nativeCommands"));
    ASSERT_TRUE(commands);
    // Exactly one command is expected for this application, which lets the next line trigger the
    // front entry without looking for it by name.
    ASSERT_EQ(MenuButton::menu(commands)->actions().size(), 1);
    MenuButton::menu(commands)->actions().front()->trigger();
    settleView();
    EXPECT_FALSE(one<QWidget>(view.get(), QStringLiteral("scriptPreview"))) << "the text value is still missing";
    QTest::keyClicks(one<QLineEdit>(view.get(), QStringLiteral("parameter0")), QStringLiteral("poster"));
    settleView();
    ASSERT_TRUE(one<QWidget>(view.get(), QStringLiteral("scriptPreview")));
    // The preview's text sits behind this toggle and is not visible until it is opened, so
    // labelText would return its placeholder.
    QTest::mouseClick(one<QToolButton>(view.get(), QStringLiteral("reviewGeneratedScript")), Qt::LeftButton);
    const QString first = labelText(view.get(), QStringLiteral("scriptPreviewText"));
    EXPECT_TRUE(first.contains(QStringLiteral("\"poster\""))) << first.toStdString();
    // A single letter is typed after the existing text. "poster" becomes "posters" only if
    // regenerating the preview leaves the field's content and cursor alone.
    QTest::keyClicks(one<QLineEdit>(view.get(), QStringLiteral("parameter0")), QStringLiteral("s"));
    settleView();
    EXPECT_TRUE(labelText(view.get(), QStringLiteral("scriptPreviewText")).contains(QStringLiteral("\"posters\"")));
    EXPECT_FALSE(one<QWidget>(view.get(), QStringLiteral("parameter1"))) << "an optional parameter starts unset";
    EXPECT_TRUE(one<QWidget>(view.get(), QStringLiteral("setParameter1")));
}

TEST_F(BuilderView, MenuTitlesFromAnotherApplicationArePlainText) {
    MenuBrowser browser;
    // As rich text this title would lose its tags and its comment on screen, and the user would
    // approve something other than the item's real name.
    const QString title = QStringLiteral("<b>Save</b> <!-- hidden -->");
    browser.setChoices({MenuAutomation::Choice{{"File", title}, true, std::nullopt}});
    browser.show();
    QTest::keyClicks(browser.findChild<QLineEdit*>(QStringLiteral("menuSearch")), QStringLiteral("save"));
    drainMainThread();
    auto items = visible<QAbstractButton>(&browser, QStringLiteral("menuItem"));
    ASSERT_EQ(items.size(), 1);
    // Guards the loop: if no label carried the whole title, the format check would never run and
    // the test would pass without proving anything.
    bool shown = false;
    for (auto* label : items.front()->findChildren<QLabel*>()) {
        if (label->text() == title) {
            shown = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_TRUE(shown);
}

TEST_F(BuilderView, MenuBrowserSearchesAndChooses) {
    MenuBrowser browser;
    // Each choice holds the path through the menus, whether the item is available, and its
    // shortcut if it has one.
    browser.setChoices({MenuAutomation::Choice{{"File", "Save"}, true, QStringLiteral("⌘S")},
                        MenuAutomation::Choice{{"File", "Save As…"}, false, std::nullopt},
                        MenuAutomation::Choice{{"Edit", "Copy"}, true, std::nullopt}});
    QStringList chosen;
    QObject::connect(&browser, &MenuBrowser::pathChosen, [&](const QStringList& path) { chosen = path; });
    browser.show();
    drainMainThread();
    // Before a search the browser lists the top menus, File and Edit, rather than the three items
    // inside them.
    EXPECT_EQ(visible<QAbstractButton>(&browser, QStringLiteral("menuBranch")).size(), 2);
    // The words match across the path: "file" is found in the menu and "save" in the item. Save
    // and Save As… remain, and Edit → Copy drops out.
    QTest::keyClicks(browser.findChild<QLineEdit*>(QStringLiteral("menuSearch")), QStringLiteral("file save"));
    drainMainThread();
    auto items = visible<QAbstractButton>(&browser, QStringLiteral("menuItem"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_FALSE(items[1]->isEnabled()) << "an unavailable item cannot be chosen";
    QTest::mouseClick(items[0], Qt::LeftButton);
    // Checked before the queue is drained, so the path has to be announced during the click; the
    // summary and the check mark are given a turn to appear.
    EXPECT_EQ(chosen, (QStringList{"File", "Save"}));
    drainMainThread();
    EXPECT_EQ(labelText(&browser, QStringLiteral("menuSummary")), QStringLiteral("File → Save"));
    EXPECT_TRUE(one<QWidget>(&browser, QStringLiteral("menuCheck")));
}

TEST_F(BuilderView, AMenuItemsTitleAndTheSummaryTakeAtMostTwoLines) {
    MenuBrowser browser;
    // Six repeats make 269 characters after trimming, far more than two lines hold in a browser
    // 360 pixels wide.
    const QString title = QStringLiteral("Export the selected layers as separate files ").repeated(6).trimmed();
    browser.setChoices({MenuAutomation::Choice{{"File", title}, true, std::nullopt}});
    browser.resize(360, 320);
    browser.show();
    QTest::keyClicks(browser.findChild<QLineEdit*>(QStringLiteral("menuSearch")), QStringLiteral("export"));
    drainMainThread();
    auto items = visible<QAbstractButton>(&browser, QStringLiteral("menuItem"));
    ASSERT_EQ(items.size(), 1);
    // The item is chosen so that the summary shows the long title too. The rows are then looked up
    // again, because the earlier pointers may not outlive a redraw of the list.
    QTest::mouseClick(items.front(), Qt::LeftButton);
    drainMainThread();
    items = visible<QAbstractButton>(&browser, QStringLiteral("menuItem"));
    ASSERT_EQ(items.size(), 1);
    for (auto* label : {items.front()->findChild<LineLimitedLabel*>(QStringLiteral("menuItemTitle")),
                        browser.findChild<LineLimitedLabel*>(QStringLiteral("menuSummary"))}) {
        ASSERT_TRUE(label);
        SCOPED_TRACE(label->objectName().toStdString());
        // The label is asked for the lines it draws at its current width. Two lines with an
        // ellipsis on the last show that the cut is made in drawing, while text() keeps the whole
        // title.
        const QStringList lines = label->shownLines(label->contentsRect().width());
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines.back().endsWith(QStringLiteral("…")));
        EXPECT_EQ(label->heightForWidth(label->width()), 2 * label->fontMetrics().lineSpacing());
        EXPECT_TRUE(label->text().endsWith(QStringLiteral("separate files"))) << "the text itself stays whole";
    }
}

// ---- The recorder.

struct RecordCase {
    const char* label;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::optional<RecordedShortcut> expected; // none: refused, still recording
};

void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.label;
}

// The recorder needs no builder model, so these cases use a bare parameterized fixture and a fresh
// window each.
class Recorder : public ::testing::TestWithParam<RecordCase> {};

TEST_P(Recorder, RecordsOrRefusesTheKey) {
    const auto& c = GetParam();
    QWidget window;
    // The window owns the button and deletes it when it goes out of scope, in this test and in the
    // focus test below.
    auto* recorder = new RecorderButton(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    QList<RecordedShortcut> recorded;
    QObject::connect(recorder, &RecorderButton::recorded, [&](const RecordedShortcut& s) { recorded.append(s); });
    EXPECT_EQ(recorder->text(), QStringLiteral("Record Shortcut"));
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->text(), QStringLiteral("Press the keys… (Esc to cancel)"));
    QTest::keyClick(recorder, c.key, c.modifiers);
    if (c.expected) {
        ASSERT_EQ(recorded.size(), 1);
        EXPECT_EQ(recorded.front(), *c.expected);
        EXPECT_FALSE(recorder->isRecording());
        // Shown as this desktop writes shortcuts; the stored name keeps its symbols.
        EXPECT_EQ(recorder->text(), ShortcutText::display(*c.expected));
        EXPECT_EQ(recorder->accessibleName(),
                  QStringLiteral("Keyboard shortcut, ") + ShortcutText::display(*c.expected));
    } else {
        // A refused key must neither be reported nor end the recording, so the user can press
        // another one straight away.
        EXPECT_TRUE(recorded.isEmpty());
        EXPECT_TRUE(recorder->isRecording());
    }
}

// Expected values are the stored key code, the modifier mask and the name in symbols. Shift alone
// is 0x20000, as under shift Tab, so 0xA0000 for option shift S is that plus 0x80000 for option.
// Qt delivers Shift+Tab as a key of its own, Backtab, which still has to record Tab's code 48 with
// the shift bit.
INSTANTIATE_TEST_SUITE_P(
    Keys, Recorder,
    ::testing::Values(
        RecordCase{"command A", Qt::Key_A, Qt::MetaModifier, RecordedShortcut{0, 0x100000, QStringLiteral("⌘A")}},
        RecordCase{"control S", Qt::Key_S, Qt::ControlModifier, RecordedShortcut{1, 0x40000, QStringLiteral("⌃S")}},
        RecordCase{"option shift S", Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier,
                   RecordedShortcut{1, 0xA0000, QStringLiteral("⌥⇧S")}},
        RecordCase{"Return", Qt::Key_Return, Qt::NoModifier, RecordedShortcut{36, 0, QStringLiteral("↩")}},
        RecordCase{"F5", Qt::Key_F5, Qt::NoModifier, RecordedShortcut{96, 0, QStringLiteral("F5")}},
        RecordCase{"Tab, not a focus move", Qt::Key_Tab, Qt::NoModifier, RecordedShortcut{48, 0, QStringLiteral("⇥")}},
        RecordCase{"shift Tab", Qt::Key_Backtab, Qt::ShiftModifier,
                   RecordedShortcut{48, 0x20000, QStringLiteral("⇧⇥")}},
        RecordCase{"Page Down", Qt::Key_PageDown, Qt::NoModifier,
                   RecordedShortcut{121, 0, QStringLiteral("Page Down")}},
        RecordCase{"a key without a code", Qt::Key_MediaPlay, Qt::NoModifier, std::nullopt}),
    [](const auto& info) { return caseName(QString::fromUtf8(info.param.label)); });

// The stored code means a key's position, not a letter. Code 6 types Z on the us layout and Y on
// the de one, so the same shortcut reads Ctrl+Z and then Ctrl+Y without being set again, although
// its stored name stays ⌃Z.
TEST(RecorderButtonLayout, TheShortcutShownFollowsTheKeyboardLayout) {
    FakeDesktop desktop;
    desktop.syntheticKeyboard().setLayout(KeyboardLayout::fromNames(QStringLiteral("us")));
    RecorderButton recorder;
    recorder.setShortcut(RecordedShortcut{6, 0x40000, QStringLiteral("⌃Z")});
    EXPECT_EQ(recorder.text(), "Ctrl+Z");
    desktop.syntheticKeyboard().setLayout(KeyboardLayout::fromNames(QStringLiteral("de")));
    EXPECT_EQ(recorder.text(), "Ctrl+Y");
    EXPECT_EQ(recorder.accessibleName(), "Keyboard shortcut, Ctrl+Y");
}

TEST(RecorderButtonFocus, EscapeAndFocusLossCancelAndKeepTheShortcut) {
    QWidget window;
    auto* recorder = new RecorderButton(&window);
    auto* other = new QLineEdit(&window);
    // Without a layout both children start at the window's origin; moving the field keeps it from
    // covering the button.
    other->move(0, 40);
    recorder->setShortcut(RecordedShortcut{1, 0x100000, QStringLiteral("⌘S")});
    window.show();
    QApplication::setActiveWindow(&window);
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());
    // Escape cancels even with Shift held, rather than being recorded as a shortcut of its own.
    QTest::keyClick(recorder, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->text(), QStringLiteral("Super+S"));
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(recorder->isRecording());
    // The stored name keeps its symbols even though the button displays the same shortcut as
    // Super+S.
    EXPECT_EQ(recorder->shortcut()->displayName, QStringLiteral("⌘S"));
}

} // namespace

namespace {

TEST_F(BuilderView, TestingACommandAsksForApprovalOfTheExactScript) {
    showView();
    clickApp(editorApp.bundleID);
    auto* commands = one<QPushButton>(view.get(), QStringLiteral("nativeCommands"));
    ASSERT_TRUE(commands);
    MenuButton::menu(commands)->actions().front()->trigger();
    settleView();
    // Markup is typed as the value because the approval has to show the script's characters
    // literally, tags included.
    QTest::keyClicks(one<QLineEdit>(view.get(), QStringLiteral("parameter0")), QStringLiteral("<b>x</b>"));
    settleView();
    QTest::mouseClick(one<QPushButton>(view.get(), QStringLiteral("testAction")), Qt::LeftButton);
    settleView();
    auto* sheet = view->findChild<QDialog*>(QStringLiteral("generatedScriptSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The cast gives null for an ordinary text edit, so the check below covers the widget's type
    // as well as its presence.
    auto* source = qobject_cast<ScriptSourceView*>(sheet->findChild<QPlainTextEdit*>(QStringLiteral("scriptSource")));
    ASSERT_TRUE(source) << "the view every approval shares";
    EXPECT_TRUE(source->toPlainText().contains(QStringLiteral("\"<b>x</b>\""))) << "shown exactly as it runs";
    EXPECT_EQ(spokenName(sheet->findChild<QPushButton*>(QStringLiteral("approveScript"))),
              QStringLiteral("Approve & Test Once"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    drainMainThread();
    EXPECT_FALSE(view->state().showingApproval());
    EXPECT_FALSE(view->state().approval());

    // Dismissing the sheet left no approval behind, so pressing Test again has to ask again. The
    // sheet is looked up anew because the earlier pointer belongs to the dismissed one.
    QTest::mouseClick(one<QPushButton>(view.get(), QStringLiteral("testAction")), Qt::LeftButton);
    settleView();
    sheet = view->findChild<QDialog*>(QStringLiteral("generatedScriptSheet"));
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("approveScript")), Qt::LeftButton);
    settleView();
    EXPECT_EQ(view->state().feedback(), QStringLiteral("Test queued."));
}

// Find Menu Items is off while it reads, which passes the focus on; once the items are read it goes to their search.
TEST_F(BuilderView, ReadMenuItemsTakeTheFocusToTheirSearch) {
    // Access is granted and the reader replaced before the view is shown, so the menu page opens
    // ready to read and the result is known in advance.
    desktop.accessibility().setEnabled(true);
    services.menus = [](const QString&, bool) {
        MenuAutomation::Discovery read;
        read.choices.append(
            MenuAutomation::Choice{{QStringLiteral("File"), QStringLiteral("Save")}, true, std::nullopt});
        return read;
    };
    showView();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    clickApp(editorApp.bundleID);
    clickChoice(QStringLiteral("Choose a menu item"));
    auto* find = one<QPushButton>(view.get(), QStringLiteral("findMenuItems"));
    find->setFocus(Qt::TabFocusReason);
    QTest::keyClick(find, Qt::Key_Space);
    // Two waits, because the search field appears when the reading is done and may receive the
    // focus only on a later turn.
    ASSERT_TRUE(waitUntil([this] { return view->findChild<QLineEdit*>(QStringLiteral("menuSearch")); }));
    EXPECT_TRUE(waitUntil([] {
        // Nothing may have the focus for a moment while it moves, so null is checked before the
        // name is read.
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1String("menuSearch");
    }));
}

TEST_F(BuilderView, AFailedFirstMenuReadingAsksToOpenTheAppNamedAsItIs) {
    desktop.accessibility().setEnabled(true);
    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void and not fit a reader that returns a Discovery.
    services.menus = [](const QString&, bool) -> MenuAutomation::Discovery {
        throw InvalidSettings(QStringLiteral("Open the app to read its menus."));
    };
    // The application's name contains tags so that the question can be checked for showing it
    // literally.
    const auto markup = installedApp(QStringLiteral("Photo <i>Editor</i>"), QStringLiteral("org.example.markup"));
    services.installed = {markup};
    showView();
    clickApp(markup.bundleID);
    clickChoice(QStringLiteral("Choose a menu item"));
    QTest::mouseClick(one<QPushButton>(view.get(), QStringLiteral("findMenuItems")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return view->findChild<QMessageBox*>(QStringLiteral("menuActivationQuestion")); }));
    auto* question = view->findChild<QMessageBox*>(QStringLiteral("menuActivationQuestion"));
    EXPECT_EQ(shownTexts(*question),
              QStringList({QStringLiteral("Open the app to read its menus?"),
                           QStringLiteral("Reading the menu may need to launch or bring Photo <i>Editor</i> to the "
                                          "front. This can affect ZEDI’s display.")}));
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Read Menus?"));
    // Declining ends the matter: no second reading is attempted, so the call count stays at the
    // one that failed, and no error is left as feedback.
    question->reject();
    drainMainThread();
    EXPECT_FALSE(view->state().confirmingMenuActivation());
    EXPECT_TRUE(view->state().feedback().isEmpty());
    EXPECT_EQ(services.menuCalls.size(), 1);
}

} // namespace
