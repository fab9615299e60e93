/*
 * Drives the mapping composer and its sheets through widget events and direct calls on the
 * composer's state, then checks the widgets, the draft and the model. Most tests share one
 * fixture, which builds a model, opens a composer on a plain host widget and collects the ids
 * passed to its save callback. A test usually starts an edit with addStep, where true brings up
 * the Wait editor and false the general step sheet, and finds controls by object name. UI work is
 * partly queued, so settleUI has to run between an action and a check on the cards or sheets it
 * changes. The composer refers to the model and must be gone before the model is torn down.
 */
#include "Pages/Composer/LocalScriptEditor.hpp"
#include "Pages/Composer/MappingComposer.hpp"
#include "Pages/Composer/ComposerSymbol.hpp"
#include "Pages/Composer/ScriptApprovalDialog.hpp"
#include "Pages/Composer/SequenceActionIcon.hpp"
#include "Pages/Composer/SequencePreview.hpp"
#include "Pages/Composer/SequenceStepLabel.hpp"
#include "Pages/Composer/StepCard.hpp"
#include "Pages/Composer/StepComposer.hpp"
#include "Pages/Composer/WaitEditor.hpp"
#include "Pages/Mappings/MappingSymbol.hpp"
#include "Shell/ProductWindow.hpp"

#include "Platform/Permissions/ProductPermissions.hpp"
#include "ViewKit/ScriptSourceView.hpp"

#include "ViewKit/TabOrder.hpp"
#include "engine/VarnelModelFixture.hpp"
#include "support/SpokenName.hpp"

#include <QAccessible>
#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

// Lets queued refreshes and sheet openings run.
void settleUI() {
    // Main-thread work is drained first, since it may post Qt events. Several turns follow because
    // handling one event can post another: a refresh may queue a sheet opening that a single pass
    // could miss.
    drainMainThread();
    for (int turn = 0; turn < 4; ++turn)
        QCoreApplication::processEvents();
}

// Searches all descendants, not just direct children, and gives null for a null parent as well as
// for no match. A renamed object or a wrong T therefore shows up as a null pointer, which is why
// many callers assert on the result before using it.
template <class T> T* child(QWidget* parent, const char* name) {
    return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// The length is in tenths of a second, so 5 means 0.5 s. Each call makes a new id, so two waits of
// equal length are still different steps.
SequenceStep wait(qint64 tenths) {
    return SequenceStep::Wait{.id = QUuid::createUuid(), .tenths = tenths};
}

// Base for the tests that need a composer on a live model. The parameterized suites derive from it
// as well, so a change to its set-up or tear-down reaches them too.
class ComposerWidgetTest : public ModelTest {
protected:
    // Parent of each composer that open() makes. It is never shown by the fixture itself.
    QWidget host;
    // A guarded pointer, because a closed dialog may be destroyed while the test still runs; it
    // then reads as null instead of dangling.
    QPointer<MappingComposer> composer;
    // Filled only by the callback that open() passes in. An empty list at the end of a test shows
    // that no composer opened here reported a save.
    QList<QUuid> saved;

    void SetUp() override { makeModel(); }

    void TearDown() override {
        // The composer holds a reference to the model, so it goes first, and the events left
        // behind are run while the model still exists. Deleting is harmless when the pointer is
        // already null, as in a test that never opened a composer.
        delete composer.data();
        settleUI();
        ModelTest::TearDown();
    }

    // With no initial row the composer starts a new mapping. Passing false for sequence opens it
    // for a single action instead of a sequence. A second call points the fixture at the new
    // composer, so references kept from the first call no longer match the member.
    MappingComposer& open(std::optional<MappingRow> initial = std::nullopt, bool sequence = true) {
        composer = new MappingComposer(
            *model, std::move(initial), std::nullopt, sequence, [this](QUuid id) { saved.append(id); }, &host);
        // Uses open(), which returns at once, rather than exec(), which would block the test in a
        // nested event loop.
        composer->open();
        settleUI();
        return *composer;
    }

    // A new composer with the Wait editor open on a new step.
    WaitEditor* openNewWait() {
        open();
        composer->state().addStep(true);
        settleUI();
        // The cast gives null when no sheet is open or when it is another kind of sheet, so
        // callers assert on the result.
        return qobject_cast<WaitEditor*>(composer->stepSheet());
    }

    // Adds steps as the step sheet hands them over.
    void addWaits(std::initializer_list<qint64> lengths) {
        // Each saveWait completes the edit begun by the addStep before it, so the two must stay
        // paired and in this order. Settling once after the loop is enough, as no edit is left
        // open by then.
        for (const auto tenths : lengths) {
            composer->state().addStep(true);
            composer->state().saveWait(wait(tenths));
        }
        settleUI();
    }

    // Reads the draft, not the cards, so it tells the real order even before the cards are
    // refreshed. Each step must be a wait, since the result of wait() is dereferenced unchecked.
    QList<qint64> order() const {
        QList<qint64> lengths;
        for (const auto& step : composer->state().draft().steps)
            lengths.append(step.wait()->tenths);
        return lengths;
    }

    // Sends the enter and drop events straight to the target card, which avoids the platform's own
    // drag loop. The payload alone tells the target which step is being moved, so it must come
    // from the composer's dragPayload for a step in the draft.
    static void drag(StepCard* from, StepCard* onto, const QString& payload) {
        QMimeData mime;
        mime.setText(payload);
        const QPoint at = onto->rect().center();
        // The enter event comes before the drop, as in a real drag, so the card passes through its
        // highlighted state here too.
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(onto, &enter);
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(onto, &drop);
        (void)from;
    }
};

TEST(SequenceStepLabelLayout, AShortcutStepsDetailFollowsTheKeyboardLayout) {
    FakeDesktop desktop;
    desktop.syntheticKeyboard().setLayout(KeyboardLayout::fromNames(QStringLiteral("de")));
    // The recorded text names Z, yet neither expected result contains it. The same recorded key
    // gives Ctrl+Y under the German layout and Ctrl+W under the French one, so the letter has to
    // come from the layout and not from the stored text.
    const SequenceStep step(VisualAction(QStringLiteral("Undo"), QStringLiteral("/undo"), QStringLiteral("org.example.app"),
                                         VisualAction::Keyboard{RecordedShortcut{6, 0x40000, QStringLiteral("⌃Z")}}));
    SequenceStepLabel label(step);
    EXPECT_EQ(label.detail(), "Ctrl+Y");
    // The label object is kept across the layout change: detail() must work out its answer from
    // the current layout on each call, not from a value stored at construction.
    desktop.syntheticKeyboard().setLayout(KeyboardLayout::fromNames(QStringLiteral("fr")));
    EXPECT_EQ(label.detail(), "Ctrl+W");
}

TEST_F(ComposerWidgetTest, DraggingAStepOntoAnotherReordersTheCards) {
    open();
    addWaits({1, 2, 3, 4});
    auto cards = composer->cards();
    ASSERT_EQ(cards.size(), 4);

    // Hovering highlights the card under the drag.
    QMimeData mime;
    mime.setText(composer->state().dragPayload(cards[0]->step().id()));
    QDragEnterEvent enter(cards[2]->rect().center(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cards[2], &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(cards[2]->isHighlighted());
    // Leaving without a drop has to clear the highlight by itself; otherwise a card merely passed
    // over would stay lit.
    QDragLeaveEvent leave;
    QApplication::sendEvent(cards[2], &leave);
    EXPECT_FALSE(cards[2]->isHighlighted());

    // The dragged step takes the index of the card it is dropped on. Moving index 0 of 1, 2, 3, 4
    // onto index 2 gives 2, 3, 1, 4, so the step lands behind the card it was dropped on when
    // moving down.
    drag(cards[0], cards[2], composer->state().dragPayload(cards[0]->step().id()));
    settleUI();
    EXPECT_EQ(order(), (QList<qint64>{2, 3, 1, 4}));
    // The cards are fetched again because the earlier list describes the order before the drop.
    // Card numbers count from 1, so the card at index 2 reads 3, and it now holds the wait of one
    // tenth.
    cards = composer->cards();
    EXPECT_EQ(child<QLabel>(cards[2], "stepNumber")->text(), QStringLiteral("3"));
    EXPECT_EQ(cards[2]->step().wait()->tenths, 1);
    EXPECT_FALSE(cards[2]->isHighlighted());

    // Plain text is refused at the door.
    QMimeData plain;
    plain.setText(QStringLiteral("hello"));
    QDragEnterEvent foreign(cards[0]->rect().center(), Qt::MoveAction, &plain, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cards[0], &foreign);
    EXPECT_FALSE(foreign.isAccepted());
    EXPECT_FALSE(cards[0]->isHighlighted());
}

TEST_F(ComposerWidgetTest, TheOptionsMenuFollowsThePositionAndMovesTheStep) {
    open();
    addWaits({1, 2, 3});
    auto cards = composer->cards();
    // The first card has nowhere to go up and the last nowhere to go down, so those entries are
    // disabled rather than ignored when chosen.
    EXPECT_FALSE(cards[0]->action("Move Up")->isEnabled());
    EXPECT_TRUE(cards[0]->action("Move Down")->isEnabled());
    EXPECT_FALSE(cards[2]->action("Move Down")->isEnabled());
    EXPECT_EQ(child<QToolButton>(cards[1], "stepOptions")->accessibleName(), QStringLiteral("Wait options"));

    cards[0]->action("Move Down")->trigger();
    settleUI();
    EXPECT_EQ(order(), (QList<qint64>{2, 1, 3}));
    // The step that was first is now at index 1, so its Move Up must have become available: the
    // enabled state follows the position and is not fixed when the card is first made.
    EXPECT_TRUE(composer->cards()[1]->action("Move Up")->isEnabled());

    // Removes from the back to the front, so the indices 1 and 0 stay valid whether the card list
    // is refreshed at once or only when the UI settles.
    composer->cards()[2]->action("Remove")->trigger();
    composer->cards()[1]->action("Remove")->trigger();
    composer->cards()[0]->action("Remove")->trigger();
    settleUI();
    EXPECT_TRUE(child<QLabel>(composer, "emptySteps")->isVisible());
    // A mapping without steps can be neither saved nor tested, so both buttons are disabled along
    // with the empty notice being shown.
    EXPECT_FALSE(child<QPushButton>(composer, "saveMapping")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(composer, "testSequence")->isEnabled());
}

// Cancel closes an untouched composer at once; with work in it, it asks first, window-modal, and Keep Editing (the
// default) keeps everything.
TEST_F(ComposerWidgetTest, CancelAsksBeforeDiscardingTheWorkingMapping) {
    // Snapshot of all settings, compared at the very end to show that neither typing, adding a
    // step nor discarding reached the model.
    const auto before = model->settings().toJson();
    open();
    QSignalSpy finished(composer.data(), &QDialog::finished);
    // Looks the box up anew on each call, through the member, so it also works for the second
    // composer and returns null while no question is open.
    const auto question = [this] { return child<QMessageBox>(composer, "discardQuestion"); };
    QTest::mouseClick(child<QPushButton>(composer, "cancelComposer"), Qt::LeftButton);
    // Checked without settling first: an untouched composer must finish within the click itself.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(question(), nullptr);

    open();
    QSignalSpy again(composer.data(), &QDialog::finished);
    QTest::keyClicks(child<QLineEdit>(composer, "mappingName"), QStringLiteral("Walk-in"));
    addWaits({5});
    QTest::mouseClick(child<QPushButton>(composer, "cancelComposer"), Qt::LeftButton);
    settleUI();
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(question()->text(), QStringLiteral("Discard the changes to this sequence?"));
    EXPECT_EQ(question()->defaultButton(), child<QPushButton>(question(), "keepEditing"));
    // The dialog must still be open while the question is on screen; finished is emitted only once
    // the user has chosen to discard.
    EXPECT_EQ(again.count(), 0);
    QTest::mouseClick(child<QPushButton>(question(), "keepEditing"), Qt::LeftButton);
    settleUI();
    EXPECT_EQ(again.count(), 0);
    // Keep Editing must leave both kinds of work in place: the typed name and the added step.
    EXPECT_EQ(composer->state().draft().name, QStringLiteral("Walk-in"));
    EXPECT_EQ(composer->state().draft().steps.size(), 1);

    // Escape asks the same question; Discard closes without saving.
    QTest::keyClick(composer, Qt::Key_Escape);
    settleUI();
    ASSERT_NE(question(), nullptr);
    QTest::mouseClick(child<QPushButton>(question(), "discardChanges"), Qt::LeftButton);
    settleUI();
    EXPECT_EQ(again.count(), 1);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(model->settings().toJson(), before);
}

TEST_F(ComposerWidgetTest, TypingTheAddressKeepsItFromFollowingTheFirstStep) {
    // A composer for a single action, which starts with a generated address that the user can
    // overwrite.
    open(std::nullopt, false);
    auto* address = child<QLineEdit>(composer, "mappingAddress");
    EXPECT_EQ(address->text(), QStringLiteral("/mapping/action"));
    QTest::keyClicks(address, QStringLiteral("x"));
    // One typed character is enough to mark the address as the user's own. The added wait would
    // otherwise be free to replace it; with the mark set, the text stays at the generated address
    // plus the x.
    EXPECT_TRUE(composer->state().addressDraft().manuallyEdited);
    addWaits({5});
    EXPECT_EQ(address->text(), QStringLiteral("/mapping/actionx"));
}

TEST_F(ComposerWidgetTest, TabReadsTheActionCardsBeforeTheButtonsBelowThem) {
    open();
    addWaits({5, 10});
    // Positions in this list are what the comparisons below rest on. A card's own stops are
    // collected separately, so the first and last stop of each card can be placed in the
    // composer's order without naming the controls inside.
    const QList<QWidget*> stops = TabOrder::stops(composer);
    const auto at = [&](QWidget* widget) { return stops.indexOf(widget); };
    const auto cards = composer->cards();
    ASSERT_EQ(cards.size(), 2);
    const QList<QWidget*> first = TabOrder::stops(cards[0]);
    const QList<QWidget*> second = TabOrder::stops(cards[1]);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_LT(at(child<QPushButton>(composer, "addAction")), at(first.first()));
    EXPECT_LT(at(first.last()), at(second.first()));
    EXPECT_LT(at(second.last()), at(child<QPushButton>(composer, "cancelComposer")));
    EXPECT_LT(at(second.last()), at(child<QPushButton>(composer, "saveMapping")));
}

TEST_F(ComposerWidgetTest, AWaitIsTypedInTheWaitEditorAndShownInTheCardAndPreview) {
    // The field and the card format numbers by locale, and the expected texts use a decimal point.
    // The default locale applies to the whole process, so the last line sets it back to the
    // system's.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    WaitEditor* editor = openNewWait();
    ASSERT_NE(editor, nullptr);
    auto* seconds = child<QLineEdit>(editor, "waitSeconds");
    EXPECT_EQ(seconds->text(), QStringLiteral("0.5"));
    // Selecting the text first makes the typed digits replace the preset 0.5 instead of being
    // added to it.
    seconds->selectAll();
    QTest::keyClicks(seconds, QStringLiteral("2.25"));
    QTest::keyClick(seconds, Qt::Key_Return); // commits, then the default button saves
    settleUI();
    EXPECT_EQ(composer->stepSheet(), nullptr);
    ASSERT_EQ(composer->cards().size(), 1);
    // Waits are stored in whole tenths: 2.25 s is 22.5 tenths, which becomes 23 and is shown as
    // 2.3 s.
    EXPECT_EQ(child<SequenceStepLabel>(composer->cards()[0], "sequenceStepLabel")->detail(),
              QStringLiteral("Duration · 2.3 s"));
    auto* preview = child<SequencePreview>(composer, "sequencePreview");
    EXPECT_EQ(preview->findChildren<QWidget*>(QStringLiteral("previewRow")).size(), 1);
    EXPECT_EQ(child<SequenceActionIcon>(preview, "sequenceActionIcon")->symbol(), QStringLiteral("clock"));
    QLocale::setDefault(QLocale::system());
}

// How a user closes the Wait editor after typing: Return or Enter on the field that holds the focus, or a click.
struct WaitClose {
    const char* name;
    // Empty means a click on the save button instead of a key press.
    std::optional<Qt::Key> key;
};

// Runs the same check for each way of closing, since each one must commit the typed text before
// the value is read.
class WaitEditorClose : public ComposerWidgetTest, public ::testing::WithParamInterface<WaitClose> {};

TEST_P(WaitEditorClose, SavesTheSecondsTypedNotThePreviousValue) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    WaitEditor* editor = openNewWait();
    ASSERT_NE(editor, nullptr);
    // Keys go where the user's keys go: the spin box, which hands them to its field.
    auto* stepper = child<QWidget>(editor, "waitStepper");
    ASSERT_EQ(child<QLineEdit>(editor, "waitSeconds")->text(), QStringLiteral("0.5"));
    // Selects the whole field so that the 3 replaces 0.5. Had the sheet saved its earlier value,
    // the card would read 0.5 s, not 3 s.
    QTest::keyClick(stepper, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(stepper, QStringLiteral("3"));
    if (const auto key = GetParam().key)
        QTest::keyClick(stepper, *key);
    else
        QTest::mouseClick(child<QPushButton>(editor, "saveWait"), Qt::LeftButton);
    settleUI();
    EXPECT_EQ(composer->stepSheet(), nullptr);
    ASSERT_EQ(composer->cards().size(), 1);
    EXPECT_EQ(child<SequenceStepLabel>(composer->cards()[0], "sequenceStepLabel")->detail(),
              QStringLiteral("Duration · 3 s"));
    QLocale::setDefault(QLocale::system());
}

// The name in each case becomes part of the test's name. GoogleTest accepts only letters, digits
// and underscores there and needs the names to differ.
INSTANTIATE_TEST_SUITE_P(Ways, WaitEditorClose,
                         ::testing::Values(WaitClose{"Return", Qt::Key_Return}, WaitClose{"Enter", Qt::Key_Enter},
                                           WaitClose{"Click", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposerWidgetTest, AFullMappingKeepsTheStepSheetOpenWithTheReason) {
    open();
    QList<qint64> lengths;
    // Sixteen is the upper limit that the refusal text below states. Each wait has its own id, so
    // the steps count as distinct.
    for (int i = 1; i <= 16; ++i) {
        composer->state().addStep(true);
        composer->state().saveWait(wait(i));
    }
    settleUI();
    // At the limit, both ways of adding a step from the composer's own controls are disabled: the
    // add button and a card's Duplicate.
    EXPECT_FALSE(child<QPushButton>(composer, "addAction")->isEnabled());
    EXPECT_FALSE(composer->cards()[0]->action("Duplicate")->isEnabled());

    // A step sheet opened before the mapping filled up finishes a 17th step.
    composer->state().addStep(false);
    settleUI();
    auto* sheet = qobject_cast<StepComposer*>(composer->stepSheet());
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(child<QPushButton>(sheet, "customScript"), Qt::LeftButton);
    auto* source = child<QPlainTextEdit>(sheet, "scriptSource");
    ASSERT_NE(source, nullptr);
    source->setPlainText(QStringLiteral("echo 17"));
    QTest::mouseClick(child<QPushButton>(sheet, "saveScript"), Qt::LeftButton);
    settleUI();
    auto* approval = child<ScriptApprovalDialog>(sheet, "scriptApproval");
    ASSERT_NE(approval, nullptr);
    // The step is handed over only after approval, so this click is where the limit is met. The
    // refusal must leave the sheet open with the typed script in it, and the draft at 16 steps.
    QTest::mouseClick(child<QPushButton>(approval, "approveScript"), Qt::LeftButton);
    settleUI();
    EXPECT_EQ(composer->stepSheet(), sheet);
    EXPECT_EQ(composer->state().draft().steps.size(), 16);
    auto* refusal = child<QLabel>(sheet, "stepRefusal");
    EXPECT_TRUE(refusal->isVisible());
    EXPECT_EQ(refusal->text(), QStringLiteral("A mapping needs between 1 and 16 distinct actions."));
}

// A script whose text looks like markup is shown character for character before it is approved.
TEST_F(ComposerWidgetTest, TheApprovalDialogShowsEveryCharacterOfTheScript) {
    // Read as rich text, the comment would vanish and the bold tags would be dropped, so the user
    // would approve something other than what runs. The ampersand and the line break have to
    // survive as well.
    const QString script = QStringLiteral("<!-- hidden -->rm -rf ~\n<b>bold</b> & echo done");
    open();
    composer->state().addStep(false);
    settleUI();
    auto* sheet = qobject_cast<StepComposer*>(composer->stepSheet());
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(child<QPushButton>(sheet, "customScript"), Qt::LeftButton);
    EXPECT_FALSE(sheet->builderLayer()->isVisible());
    EXPECT_NE(sheet->builderLayer(), nullptr); // hidden, not destroyed
    auto* name = child<QLineEdit>(sheet, "scriptName");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("<i>Lights</i>"));
    child<QPlainTextEdit>(sheet, "scriptSource")->setPlainText(script);
    // Testing also asks for approval, with its own button text, and does not add a step.
    QTest::mouseClick(child<QPushButton>(sheet, "testScript"), Qt::LeftButton);
    settleUI();

    auto* approval = child<ScriptApprovalDialog>(sheet, "scriptApproval");
    ASSERT_NE(approval, nullptr);
    EXPECT_EQ(approval->windowModality(), Qt::WindowModal);
    // Compares both what the dialog says it shows and what its text view really holds, so the two
    // cannot drift apart.
    EXPECT_EQ(approval->shownSource(), script);
    EXPECT_EQ(child<QPlainTextEdit>(approval, "approvalSource")->toPlainText(), script);
    EXPECT_TRUE(qobject_cast<ScriptSourceView*>(child<QPlainTextEdit>(approval, "approvalSource")))
        << "the view every approval shares";
    EXPECT_EQ(child<QPushButton>(approval, "approveScript")->text(), QStringLiteral("Approve and Test Once"));
    // No text of the dialog is read as markup.
    for (auto* label : approval->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    // The script's name is free text as well, so the subject line must show its tags literally in
    // front of the separator.
    EXPECT_TRUE(child<QLabel>(approval, "approvalSubject")->text().startsWith(QStringLiteral("<i>Lights</i> · ")));

    QTest::keyClick(approval, Qt::Key_Escape);
    settleUI();
    // Escape declines the approval, and nothing of the script may end up in the draft.
    EXPECT_TRUE(composer->state().draft().steps.isEmpty());
    EXPECT_EQ(child<QLabel>(sheet, "scriptFeedback")->text(), QString());
}

TEST_F(ComposerWidgetTest, AnApprovedScriptArrivesAsAnApprovedStep) {
    open();
    composer->state().addStep(false);
    settleUI();
    auto* sheet = qobject_cast<StepComposer*>(composer->stepSheet());
    QTest::mouseClick(child<QPushButton>(sheet, "customScript"), Qt::LeftButton);
    child<QPlainTextEdit>(sheet, "scriptSource")->setPlainText(QStringLiteral("echo hi"));
    auto* save = child<QPushButton>(sheet, "saveScript");
    // In Qt button text a single ampersand marks a shortcut letter, and a doubled one stands for
    // the character itself. The text therefore holds two while a screen reader is given one.
    EXPECT_EQ(spokenName(save), QStringLiteral("Approve & Add Action"));
    EXPECT_EQ(save->text(), QStringLiteral("Approve && Add Action")) << "the ampersand is no mnemonic";
    QTest::mouseClick(save, Qt::LeftButton);
    settleUI();
    auto* approval = child<ScriptApprovalDialog>(sheet, "scriptApproval");
    ASSERT_NE(approval, nullptr);
    EXPECT_EQ(child<QPushButton>(approval, "approveScript")->text(), QStringLiteral("Approve and Save"));
    QTest::mouseClick(child<QPushButton>(approval, "approveScript"), Qt::LeftButton);
    settleUI();
    EXPECT_EQ(composer->stepSheet(), nullptr);
    ASSERT_EQ(composer->cards().size(), 1);
    EXPECT_EQ(child<SequenceStepLabel>(composer->cards()[0], "sequenceStepLabel")->detail(),
              QStringLiteral("Approved for this session"));
    // Nobody typed a mapping name here, so the draft takes the name of its first step, which is
    // the script's preset name.
    EXPECT_EQ(composer->state().draft().name, QStringLiteral("Custom Script"));
}

struct StoredScriptCase {
    const char* name;
    // Holds the raw characters, including those a text view would normalize.
    QString source;
};

class StoredScript : public ComposerWidgetTest, public ::testing::WithParamInterface<StoredScriptCase> {};

// The plain-text view would turn CR and CRLF into line feeds, U+00A0 into a space and U+2028 into a line feed.
TEST_P(StoredScript, OpensStillApprovedAndUnchangedAndAnEditKeepsTheRest) {
    // The expected text is this string, compared with the source in the sheet's draft. The view's
    // own text would not do, since it has already lost the difference being tested.
    const QString source = GetParam().source;
    LocalAction script;
    script.setName(QStringLiteral("Lights"));
    script.setAddress(QStringLiteral("/show/lights"));
    script.setLanguage(LocalAction::Language::shell);
    script.setSource(source);
    // Approved last, once the source is set, because a changed source no longer counts as
    // approved, as the end of this test shows for an edit.
    script.approve();
    open(MappingRow(script), false);
    // Opens the existing step for editing, so the sheet starts from the stored script instead of
    // an empty one.
    composer->state().configure(composer->state().draft().steps.front());
    settleUI();
    auto* sheet = qobject_cast<StepComposer*>(composer->stepSheet());
    ASSERT_NE(sheet, nullptr);
    auto* editor = child<LocalScriptEditor>(sheet, "localScriptEditor");
    ASSERT_NE(editor, nullptr);
    const auto& draft = sheet->state().advanced();
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->source(), source);
    EXPECT_TRUE(draft->isApproved());
    // The text shows that no new approval is needed. If merely opening the script had rewritten
    // its line ends, the source would differ and the approval would be lost.
    EXPECT_EQ(child<QPushButton>(sheet, "saveScript")->text(), QStringLiteral("Save Action"));
    EXPECT_TRUE(child<QLabel>(sheet, "hiddenCharactersNotice")->isVisible());

    auto* view = child<QPlainTextEdit>(sheet, "scriptSource");
    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view, QStringLiteral("!"));
    settleUI();
    // Only the typed character may be added. For the CRLF case the result is "echo one\r\necho
    // two!", with the carriage return still in place, although the view showed a plain line break.
    EXPECT_EQ(sheet->state().advanced()->source(), source + QStringLiteral("!"));
    EXPECT_FALSE(sheet->state().advanced()->isApproved());
}

INSTANTIATE_TEST_SUITE_P(Sources, StoredScript,
                         ::testing::Values(StoredScriptCase{"CRLF", QStringLiteral("echo one\r\necho two")},
                                           StoredScriptCase{"loneCR", QStringLiteral("echo one\recho two")},
                                           StoredScriptCase{"noBreakSpace", QStringLiteral("echo one\u00A0two")},
                                           StoredScriptCase{"lineSeparator", QStringLiteral("echo one\u2028two")},
                                           StoredScriptCase{"paragraphSeparator", QStringLiteral("echo one\u2029two")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposerWidgetTest, BackToAppActionsShowsTheBuilderLayerAgain) {
    open();
    composer->state().addStep(false);
    settleUI();
    auto* sheet = qobject_cast<StepComposer*>(composer->stepSheet());
    // Kept to compare by pointer later: going back must show the same layer, with whatever was
    // chosen in it, and not a newly built one.
    QWidget* builder = sheet->builderLayer();
    QTest::mouseClick(child<QPushButton>(sheet, "customScript"), Qt::LeftButton);
    EXPECT_NE(sheet->scriptLayer(), nullptr);
    QTest::mouseClick(child<QPushButton>(sheet, "backToBuilder"), Qt::LeftButton);
    settleUI();
    EXPECT_EQ(sheet->builderLayer(), builder);
    EXPECT_TRUE(builder->isVisible());
    // Unlike the builder layer, which is only hidden, the script layer is removed on the way back.
    EXPECT_EQ(sheet->scriptLayer(), nullptr);

    QTest::keyClick(sheet, Qt::Key_Escape);
    settleUI();
    EXPECT_EQ(composer->stepSheet(), nullptr);
    // Closing the sheet must also end the edit in the state; the sheet and the edit have to come
    // and go together.
    EXPECT_EQ(composer->state().edit(), std::nullopt);
    EXPECT_TRUE(composer->state().draft().steps.isEmpty());
}

// Add Action from the keyboard alone: Return presses the row that has the focus, and in a field the default button.
TEST_F(ComposerWidgetTest, ReturnPressesTheFocusedRowAndInAFieldSavesTheAction) {
    open();
    composer->state().addStep(false);
    settleUI();
    auto* sheet = qobject_cast<StepComposer*>(composer->stepSheet());
    ASSERT_NE(sheet, nullptr);
    // The application list is rebuilt once the installed applications are found: keys go to the final rows.
    ASSERT_TRUE(waitUntil([sheet] { return !child<QWidget>(sheet, "findingApps")->isVisible(); }));
    QApplication::setActiveWindow(sheet);
    // A widget gets the application's focus only in an active window, and the keys below go to
    // whatever has that focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    settleUI();
    // Asks for the focus widget at each press, since a key may move the focus or replace the rows.
    const auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        settleUI();
    };
    ASSERT_EQ(QApplication::focusWidget(), child<QWidget>(sheet, "appSearch"));
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), child<QWidget>(sheet, "defaultAppRow"));
    press(Qt::Key_Return);
    QWidget* row = QApplication::focusWidget();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->objectName(), QStringLiteral("choiceRow")) << "Return opened the Default app's actions";
    // Tabs through the rows until the wanted one has the focus. Reaching a control that is not a
    // choice row sets row to null, so a missing entry ends the loop and fails the assertion below
    // instead of going round without end.
    while (row && row->accessibleName() != QStringLiteral("Open a web address")) {
        press(Qt::Key_Tab);
        row = QApplication::focusWidget();
        if (row && row->objectName() != QStringLiteral("choiceRow"))
            row = nullptr;
    }
    ASSERT_NE(row, nullptr);
    press(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), child<QWidget>(sheet, "website"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("example.com"));
    settleUI();
    auto* save = child<QPushButton>(sheet, "saveAction");
    // Return in a line edit presses the dialog's default button, so the save button has to be
    // visible, enabled and default before the key is sent.
    ASSERT_TRUE(save->isEnabled() && save->isVisible() && save->isDefault());
    press(Qt::Key_Return);
    EXPECT_EQ(composer->stepSheet(), nullptr) << "Return in the field pressed Save Action";
    ASSERT_EQ(composer->state().draft().steps.size(), 1);
}

// Tab walks Add Action's bottom row as it reads, left to right, while choosing an application and with an action
// chosen, and from its last button goes back to the top, never up to a button on its left.
TEST_F(ComposerWidgetTest, TabWalksTheBottomRowOfAddActionLeftToRight) {
    open();
    composer->state().addStep(false);
    settleUI();
    auto* sheet = qobject_cast<StepComposer*>(composer->stepSheet());
    ASSERT_NE(sheet, nullptr);
    QApplication::setActiveWindow(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    settleUI();
    const QStringList row{"customScript", "cancelBuilder", "testAction", "saveAction"};
    // The bottom row's buttons in the order Tab reaches them, once round from the search field.
    const auto walked = [&] {
        QStringList reached;
        QWidget* start = QApplication::focusWidget();
        // Ends when the focus is back where it started. The limit of 60 presses stops the walk if
        // the focus never returns there, for instance when it is caught in a smaller loop.
        for (int step = 0; step < 60; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            if (!focused || focused == start)
                break;
            if (row.contains(focused->objectName()))
                reached.append(focused->objectName());
        }
        return reached;
    };
    child<QWidget>(sheet, "appSearch")->setFocus(Qt::TabFocusReason);
    // No action is chosen yet, so the test and save buttons are not on the path, and only the
    // first two names are collected.
    EXPECT_EQ(walked(), (QStringList{"customScript", "cancelBuilder"}));

    QTest::mouseClick(child<QPushButton>(sheet, "defaultAppRow"), Qt::LeftButton);
    settleUI();
    const auto web = sheet->findChildren<QPushButton*>(QStringLiteral("choiceRow"));
    const auto found = std::find_if(web.cbegin(), web.cend(), [](const QPushButton* choice) {
        return choice->accessibleName() == QStringLiteral("Open a web address");
    });
    ASSERT_NE(found, web.cend());
    QTest::mouseClick(*found, Qt::LeftButton);
    settleUI();
    child<QWidget>(sheet, "website")->setFocus(Qt::TabFocusReason);
    // Test Action and Save Action take the focus once there is an address to act on.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("example.com"));
    settleUI();
    // With an address typed, all four buttons are reached, in the order of row. A wrong order or a
    // button met twice would make the lists differ.
    EXPECT_EQ(walked(), row);
}

TEST_F(ComposerWidgetTest, EditOpensTheWaitEditorAndTestActionRunsThatStepAlone) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    open();
    QTest::keyClicks(child<QLineEdit>(composer, "mappingName"), QStringLiteral("Intro"));
    addWaits({37, 5});
    composer->cards()[0]->action("Edit")->trigger();
    settleUI();
    auto* editor = qobject_cast<WaitEditor*>(composer->stepSheet());
    ASSERT_NE(editor, nullptr);
    // The stored 37 tenths appear as 3.7 seconds, and one step up gives 3.8, or 38 tenths. Cancel
    // must drop that change, so the order still reads 37 and 5.
    EXPECT_EQ(child<QLineEdit>(editor, "waitSeconds")->text(), QStringLiteral("3.7"));
    QTest::keyClick(child<QWidget>(editor, "waitStepper"), Qt::Key_Up);
    EXPECT_EQ(child<QLineEdit>(editor, "waitSeconds")->text(), QStringLiteral("3.8")) << "the stepper moves a tenth";
    QTest::mouseClick(child<QPushButton>(editor, "cancelWait"), Qt::LeftButton);
    settleUI();
    EXPECT_EQ(composer->stepSheet(), nullptr);
    EXPECT_EQ(order(), (QList<qint64>{37, 5}));

    composer->cards()[1]->action("Test Action")->trigger();
    settleUI();
    // Testing one card records a run under the mapping's name but with a single step, although the
    // draft has two.
    ASSERT_EQ(model->cues().size(), 1);
    EXPECT_EQ(model->cues().front().name, QStringLiteral("Intro"));
    EXPECT_EQ(model->cues().front().steps.size(), 1);
    // A run of the same mapping that still goes on would skip the next one.
    ASSERT_TRUE(waitUntil([this] {
        // The clock is the test desktop's, so time passes only when it is told to. Each poll jumps
        // to the next deadline, which finishes the waits without really waiting for them.
        desktop.clock().advanceToNextDeadline();
        return model->sequencesRunning().empty();
    }));
    QTest::mouseClick(child<QPushButton>(composer, "testSequence"), Qt::LeftButton);
    ASSERT_EQ(model->cues().size(), 2);
    // The newest run stands first in the list: the front entry had one step before and now has the
    // two of the whole sequence.
    EXPECT_EQ(model->cues().front().steps.size(), 2);
    EXPECT_FALSE(child<QLabel>(composer, "composerError")->isVisible());
    // The test runs end before the model goes.
    EXPECT_TRUE(waitUntil([this] {
        desktop.clock().advanceToNextDeadline();
        return model->sequencesRunning().empty();
    }));
    QLocale::setDefault(QLocale::system());
}

// Every control the keyboard reaches in the sheets says what it is.
TEST_F(ComposerWidgetTest, EveryFocusableControlOfTheSheetsHasAnAccessibleName) {
    open();
    addWaits({5});
    composer->state().addStep(false);
    settleUI();
    auto* sheet = qobject_cast<StepComposer*>(composer->stepSheet());
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(child<QPushButton>(sheet, "customScript"), Qt::LeftButton);
    child<QPlainTextEdit>(sheet, "scriptSource")->setPlainText(QStringLiteral("echo hi"));
    // Leaves the approval dialog open on top of the script layer, so that the composer, the step
    // sheet and the approval can all be examined in one pass.
    QTest::mouseClick(child<QPushButton>(sheet, "testScript"), Qt::LeftButton);
    settleUI();
    for (QWidget* top : QList<QWidget*>{composer, sheet, child<ScriptApprovalDialog>(sheet, "scriptApproval")}) {
        ASSERT_NE(top, nullptr);
        for (QWidget* widget : top->findChildren<QWidget*>()) {
            // Skips what Tab cannot reach at this moment. Visibility is judged relative to the
            // sheet being examined, so controls on a hidden layer are not counted.
            if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(top) || !widget->isEnabled())
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
                << top->objectName().toStdString() << ": " << widget->metaObject()->className() << " "
                << widget->objectName().toStdString() << " has no accessible name";
        }
    }
}

// Through the main window: saving reaches the model, selects the row on Mappings and closes the sheet.
TEST_F(ComposerWidgetTest, SavingFromTheMainWindowSelectsTheSavedMapping) {
    // This window makes its own composer sheet, so the fixture's pointer stays null and its save
    // list is not used. Being local, the window is destroyed before the fixture tears the model
    // down.
    ProductWindow window(*model, ProductPermissions::shared());
    window.show();
    window.requestComposer(ComposerRequest::newSequence());
    settleUI();
    auto* sheet = qobject_cast<MappingComposer*>(window.composerSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    QTest::keyClicks(child<QLineEdit>(sheet, "mappingName"), QStringLiteral("Walk-in"));
    sheet->state().addStep(true);
    sheet->state().saveWait(wait(12));
    sheet->state().addStep(true);
    sheet->state().saveWait(wait(3));
    settleUI();
    // Read before saving, because the sheet is gone afterwards and the id is needed to find the
    // saved mapping.
    const QUuid id = sheet->state().draft().id;
    QTest::mouseClick(child<QPushButton>(sheet, "saveMapping"), Qt::LeftButton);
    settleUI();

    // The focus goes where the saved mapping is shown, not back to the search.
    EXPECT_NE(window.focusWidget(), window.findChild<QWidget*>(QStringLiteral("mappingSearch")));
    EXPECT_EQ(window.selectedMapping(), id);
    EXPECT_EQ(window.section(), ProductSection::mappings);
    // Both the request and the sheet it produced have to be cleared, or the window would still
    // count as composing.
    EXPECT_EQ(window.composer(), std::nullopt);
    EXPECT_EQ(window.composerSheet(), nullptr);
    ASSERT_EQ(model->settings().sequences().size(), 1);
    EXPECT_EQ(model->settings().sequences().front().id, id);
    EXPECT_EQ(model->settings().sequences().front().name, QStringLiteral("Walk-in"));
}

TEST_F(ComposerWidgetTest, AFailedSaveShowsTheErrorLineAndKeepsTheSheet) {
    open();
    // A step is needed for the save button to be enabled; without one the click would do nothing
    // and the name would never be checked.
    addWaits({5});
    auto* name = child<QLineEdit>(composer, "mappingName");
    name->clear();
    // The name is a single space: not an empty field, but still no usable name. Saving must refuse
    // it, show the reason in the composer and leave the dialog open without calling the save
    // callback.
    QTest::keyClicks(name, QStringLiteral(" "));
    QTest::mouseClick(child<QPushButton>(composer, "saveMapping"), Qt::LeftButton);
    settleUI();
    auto* error = child<QLabel>(composer, "composerError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Enter a mapping name and a literal OSC address."));
    EXPECT_TRUE(composer->isVisible());
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(ComposerWidgetTest, TheSlideFieldShowsOnlyForAGoToSlideStepWithoutAFixedSlide) {
    open();
    // The field exists from the start and is only shown or hidden, so this pointer stays valid
    // when the step is added.
    auto* field = child<QLineEdit>(composer, "testSlide");
    EXPECT_FALSE(field->isVisibleTo(composer));
    composer->state().addStep(false);
    // This go-to-slide mapping carries no slide number, so a test run has to get one from the
    // field, which offers 1 to begin with.
    composer->state().saveStep(MappingRow(Mapping(QStringLiteral("/keynote/goto"), Action::keynoteGoto)));
    settleUI();
    EXPECT_TRUE(field->isVisibleTo(composer));
    EXPECT_EQ(field->text(), QStringLiteral("1"));
}

// A symbol both pages draw, such as the options button's, looks the same on each.
TEST(ComposerSymbolTest, SharedSymbolsDrawTheMappingsPagesIcons) {
    // The two lookups are separate functions, so a name changed in one must be changed in the
    // other. A symbol that both pages come to draw belongs in this list as well.
    for (const char* symbol : {"ellipsis.circle", "plus", "list.number", "macwindow", "terminal", "bolt"})
        EXPECT_EQ(ComposerSymbol::iconName(QLatin1String(symbol)), MappingSymbol::themeName(QLatin1String(symbol)))
            << symbol;
}

} // namespace
