/*
 * Drives the mappings page through clicks, keys and direct selection, and checks both what its
 * widgets show and what reaches the model behind it. The fixture's start() stores a settings
 * document, builds the model from it and opens the page over that model; tests then find widgets
 * by object name. Many changes reach the widgets through the event loop, so drainMainThread()
 * usually stands between an action and the reading of its result. Requests to edit or add go out
 * through callbacks, which the fixture records as strings to compare.
 */
#include "state/MappingsStateFixture.hpp"
#include "support/MessageBoxTexts.hpp"
#include "support/UnbrokenNames.hpp"

#include "Pages/Builder/AppIcon.hpp"
#include "Pages/Mappings/MappingCardGrid.hpp"
#include "Pages/Mappings/MappingDetailPane.hpp"
#include "Pages/Mappings/MappingListPane.hpp"
#include "Pages/Mappings/MappingRowControls.hpp"
#include "Pages/Mappings/MappingRowDelegate.hpp"
#include "Pages/Mappings/ProductMappings.hpp"
#include "Pages/Mappings/State/MappingListModel.hpp"
#include "Pages/Mappings/WorkspaceAppCard.hpp"
#include "Pages/Mappings/WorkspacePicker.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"
#include "ViewKit/CardScrollArea.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProminentButton.hpp"
#include "ViewKit/ScriptSourceView.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "ViewKit/SelectableText.hpp"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QToolButton>

using namespace MappingsFixture;

namespace {

// Holds one row of each case the tests need: a Keynote mapping, a Spotify mapping and a script
// that belongs to no application. The flat list shows them in this order, Stop, Pause, Lights, and
// tests pick rows by position, so a change of order here changes what they select.
VarnelSettings pageDocument() {
    VarnelSettings settings = emptySettings();
    settings.mappings = {standard(QStringLiteral("/keynote/stop"), Action::keynoteStop, QStringLiteral("Stop")),
                         standard(QStringLiteral("/spotify/pause"), Action::spotifyPause, QStringLiteral("Pause"))};
    settings.setLocalActions({script(QStringLiteral("Lights"), QStringLiteral("/lights/on"))});
    return settings;
}

} // namespace

// The page over a model, shown in a window of its own, with the composer requests recorded.
class MappingsPage : public ModelTest {
protected:
    // Stores the document before the model is made, since the model takes its settings from the
    // store. Call it once the settings are complete: later edits to the caller's copy don't reach
    // the page.
    void start(const VarnelSettings& settings) {
        store(settings);
        makeModel();
        // The three callbacks stand in for the composer. An edit leaves the row's title in
        // `edited`; an add leaves the id it was given in `added`, "(none)" when there is no id, or
        // "(sequence)" for a new sequence, so one list shows which of the add routes was taken.
        page = std::make_unique<ProductMappings>(
            *model, permissions, [this](const MappingRow& row) { edited.append(row.title()); },
            [this](const std::optional<QString>& id) { added.append(id.value_or(QStringLiteral("(none)"))); },
            [this] { added.append(QStringLiteral("(sequence)")); });
        page->resize(1000, 700);
        page->show();
        drainMainThread();
    }
    // The page was built over *model, so it is destroyed before the base class cleans up.
    void TearDown() override {
        page.reset();
        ModelTest::TearDown();
    }

    // Finds a widget anywhere below the page by object name and by type: one of that name but
    // another class counts as missing. A missing widget throws with its name, which ends the test
    // there instead of letting a null pointer be used. The page keeps ownership of what is
    // returned.
    template <class T> T* child(const char* name) const {
        auto* found = page->findChild<T*>(QLatin1String(name));
        if (!found)
            throw std::runtime_error(std::string("no child ") + name);
        return found;
    }
    QStringList shownTitles() const {
        QStringList titles;
        for (const auto& item : page->listPane()->model()->items())
            titles.append(item.title);
        return titles;
    }
    // Looks through the settings, not the visible list, so it also finds rows that a search or
    // another card hides. The first row with the title wins, so a test needs distinct titles for
    // the rows it asks for.
    QUuid idOf(const QString& title) const {
        for (const auto& row : MappingRow::all(model->settings())) {
            if (row.title() == title)
                return row.id();
        }
        throw std::runtime_error("no row");
    }
    void selectShownRow(int row) {
        auto* list = page->listPane()->list();
        list->setCurrentIndex(list->model()->index(row, 0));
    }
    // The page over `settings` without Spotify's card, and Add Application's picker open on no applications yet: a
    // search of no folders in place of this machine's, so the test gives its own.
    WorkspacePicker* openPicker(VarnelSettings settings) {
        ApplicationWorkspace workspace;
        workspace.remove(spotifyID);
        settings.setWorkspace(workspace);
        start(settings);
        QTest::mouseClick(child<QAbstractButton>("addApplication"), Qt::LeftButton);
        drainMainThread();
        WorkspacePicker* picker = page->picker();
        if (!picker)
            return nullptr;
        picker->startDiscovery({});
        // The search has to be over before a test hands in its own applications, or its empty
        // result could arrive later and replace them. Null after a timeout makes the caller's
        // ASSERT_TRUE stop the test.
        return waitUntil([&] { return !picker->state().isLoading(); }) ? picker : nullptr;
    }
    // Segment 1 is the flat list and segment 0 the cards. The page starts on the cards, so a test
    // that reads or selects rows in the list calls this first.
    void flatList() {
        QTest::mouseClick(child<SegmentedControl>("mappingLayout")->segment(1), Qt::LeftButton);
        drainMainThread();
    }

    // Answers for itself and never asks the system: the first callback says no for each target,
    // the second reports every probe as allowed. Declared before `page`, so it is destroyed after
    // the page that was given it.
    ProductPermissions permissions{[](ProductPermissions::Target) { return false; },
                                   [](ProductPermissions::Target, ProductPermissions::ProbeKind) {
                                       return ProductPermissions::Status::allowed();
                                   }};
    std::unique_ptr<ProductMappings> page;
    QStringList edited;
    QStringList added;
};

// Typed in capitals, "SPOT" leaves only Pause, whose title doesn't hold the word: the search
// ignores case and looks past the title, at what else the row carries, such as its address
// /spotify/pause.
TEST_F(MappingsPage, TypingFiltersTheListAndClearSearchBringsEveryRowBack) {
    start(pageDocument());
    flatList();
    EXPECT_EQ(shownTitles(), (QStringList{"Stop", "Pause", "Lights"}));
    auto* search = child<QLineEdit>("mappingSearch");
    EXPECT_EQ(search->placeholderText(), "Search mappings");
    QTest::keyClicks(search, QStringLiteral("SPOT"));
    drainMainThread();
    EXPECT_EQ(shownTitles(), QStringList{"Pause"});
    auto* clear = child<QToolButton>("clearSearch");
    ASSERT_TRUE(clear->isVisible());
    // These keys are added to what is there, giving "SPOTzz", which matches no row and so brings
    // up the text for an empty result.
    QTest::keyClicks(search, QStringLiteral("zz"));
    drainMainThread();
    EXPECT_EQ(child<ProductLabel>("emptyListText")->text(), "No matching mappings");
    QTest::mouseClick(clear, Qt::LeftButton);
    drainMainThread();
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(shownTitles().size(), 3);
}

TEST_F(MappingsPage, TheLayoutPickerSwitchesBetweenCardsAndTheFlatListAndIsRemembered) {
    start(pageDocument());
    EXPECT_TRUE(child<QWidget>("cardGridArea")->isVisible());
    EXPECT_EQ(child<QLineEdit>("mappingSearch")->placeholderText(), "Search apps, mappings or OSC addresses");
    flatList();
    EXPECT_FALSE(child<QWidget>("cardGridArea")->isVisible());
    EXPECT_TRUE(child<QWidget>("mappingSplit")->isVisible());
    // Compared as a QVariant holding false, because a key that was never written gives an invalid
    // QVariant, which would also turn into false by toBool(). The value has to be there right
    // after the switch, while the page is still open.
    EXPECT_EQ(desktop.keyValueStore().value(MappingsPageState::groupedKey), QVariant(false));

    // Opening a card from the grid hides the picker and shows its header.
    QTest::mouseClick(child<SegmentedControl>("mappingLayout")->segment(0), Qt::LeftButton);
    drainMainThread();
    QTest::mouseClick(child<QAbstractButton>("openSequences"), Qt::LeftButton);
    drainMainThread();
    EXPECT_FALSE(child<SegmentedControl>("mappingLayout")->isVisible());
    EXPECT_EQ(child<ProductLabel>("emptyScopeTitle")->text(), "No sequences yet");
    QTest::mouseClick(child<QAbstractButton>("emptyScopeCreate"), Qt::LeftButton);
    EXPECT_EQ(added, QStringList{"(sequence)"});
}

TEST_F(MappingsPage, SelectingARowShowsItsDetailAndTellsTheWindow) {
    start(pageDocument());
    flatList();
    std::optional<QUuid> told;
    QObject::connect(page.get(), &ProductMappings::selectedMappingChanged, [&](auto id) { told = id; });
    selectShownRow(1);
    drainMainThread();
    EXPECT_EQ(told, idOf(QStringLiteral("Pause")));
    EXPECT_EQ(child<SelectableText>("detailTitle")->text(), "Pause");
    EXPECT_EQ(child<ProductLabel>("detailApplication")->text(), "Spotify");

    // The window selecting a row in a card layout opens its card.
    QTest::mouseClick(child<SegmentedControl>("mappingLayout")->segment(0), Qt::LeftButton);
    drainMainThread();
    // Lights is a script and belongs to no application, so the card that opens is the one for
    // local scripts and the detail leaves its application label hidden.
    page->setSelectedMapping(idOf(QStringLiteral("Lights")));
    drainMainThread();
    EXPECT_EQ(child<ProductLabel>("scopeTitle")->text(), "Local Scripts");
    EXPECT_EQ(child<SelectableText>("detailTitle")->text(), "Lights");
    EXPECT_FALSE(child<QWidget>("detailApplication")->isVisibleTo(page.get()));
}

// The view has to keep the source itself unchanged while it draws a name for each hidden
// character, so source() and the text of the document are checked apart.
TEST_F(MappingsPage, AScriptsDetailNamesItsHiddenCharactersAsTheApprovalDoes) {
    VarnelSettings settings = pageDocument();
    auto scripts = settings.localActions();
    // sh reads the CR as part of the comment: drawn as a line break it would look like a command of its own.
    const QString source = QStringLiteral("# note\r echo not a comment\nprintf '%s'\t\u00A0x\u2028y\n");
    scripts[0].setSource(source);
    settings.setLocalActions(scripts);
    start(settings);
    flatList();
    page->setSelectedMapping(idOf(QStringLiteral("Lights")));
    drainMainThread();

    auto* shown = child<ScriptSourceView>("detailSource");
    ASSERT_TRUE(shown->isVisibleTo(page.get()));
    EXPECT_FALSE(child<QWidget>("detailParameters")->isVisibleTo(page.get()));
    EXPECT_EQ(shown->source(), source);
    // Two line feeds give three blocks, the last one empty after the trailing feed. If the CR and
    // U+2028 broke lines as well, there would be five.
    EXPECT_EQ(shown->document()->blockCount(), 3); // only the line feeds break lines
    const QString first = shown->document()->findBlockByNumber(0).text();
    EXPECT_TRUE(first.contains(QStringLiteral("CR"))) << first.toStdString();
    const QString second = shown->document()->findBlockByNumber(1).text();
    for (const char* name : {"TAB", "NBSP", "LSEP"})
        EXPECT_TRUE(second.contains(QLatin1String(name))) << name << " in " << second.toStdString();
    // Short enough to show whole: no scroll bar of its own inside the scrolling pane.
    EXPECT_EQ(shown->verticalScrollBar()->maximum(), 0);

    // Another kind of row shows its parameters as text again.
    page->setSelectedMapping(idOf(QStringLiteral("Stop")));
    drainMainThread();
    EXPECT_FALSE(shown->isVisibleTo(page.get()));
}

// Covers a save that lands outside the open card: the card stays, a notice names the place where
// the row went, and the button in the notice leads there.
TEST_F(MappingsPage, AMappingSavedAsASequenceFromAnApplicationsCardLeavesTheCardOpenAndSaysWhere) {
    VarnelSettings settings = pageDocument();
    settings.setSequences({sequence(QStringLiteral("Warm-up"), QStringLiteral("/vim/warm-up"),
                                    {standard(QStringLiteral("/x"), Action::keynoteStart)})});
    start(settings);
    page->state().open(MappingScope::application(keynoteID));
    drainMainThread();
    page->activateWindow();
    // A widget has the keyboard focus only in the active window. Stopping here keeps a window that
    // never became active from looking like a fault in the focus check below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));

    page->showSaved(idOf(QStringLiteral("Warm-up")));
    drainMainThread();
    EXPECT_EQ(child<ProductLabel>("scopeTitle")->text(), "LibreOffice Impress");
    ASSERT_TRUE(child<QWidget>("savedElsewhere")->isVisible());
    EXPECT_EQ(child<ProductLabel>("savedElsewhereText")->text(),
              "\u201CWarm-up\u201D has more than one step, so it is saved as a sequence, under Sequences.");
    auto* show = child<QAbstractButton>("showSaved");
    EXPECT_EQ(show->text(), "Show in Sequences");
    EXPECT_TRUE(show->hasFocus());

    QTest::keyClick(show, Qt::Key_Space);
    drainMainThread();
    EXPECT_EQ(child<ProductLabel>("scopeTitle")->text(), "Sequences");
    EXPECT_EQ(page->selectedMapping(), idOf(QStringLiteral("Warm-up")));
    EXPECT_FALSE(child<QWidget>("savedElsewhere")->isVisible());
}

// The recorded text says Z, but the detail goes by the key's place on the current layout: that key
// prints Y on a German keyboard and W on a French one, hence Ctrl+Y and then Ctrl+W.
TEST_F(MappingsPage, AShortcutsDetailReadsAsTheKeyboardLayoutPrintsItAndFollowsAChange) {
    VarnelSettings settings = emptySettings();
    settings.setVisualActions({VisualAction(QStringLiteral("Undo"), QStringLiteral("/undo"), QStringLiteral("org.example.app"),
                                            VisualAction::Keyboard{RecordedShortcut{6, 0x40000, QStringLiteral("⌃Z")}})});
    desktop.syntheticKeyboard().setLayout(KeyboardLayout::fromNames(QStringLiteral("de")));
    start(settings);
    flatList();
    selectShownRow(0);
    drainMainThread();
    auto* parameters = child<SelectableText>("detailParameters");
    EXPECT_EQ(parameters->text(), "Ctrl+Y");
    // No events are processed before the next check, so the detail has to follow the layout's
    // change at once.
    desktop.syntheticKeyboard().setLayout(KeyboardLayout::fromNames(QStringLiteral("fr")));
    EXPECT_EQ(parameters->text(), "Ctrl+W");
}

TEST_F(MappingsPage, TheContextMenusActionsReachTheModel) {
    start(pageDocument());
    flatList();
    std::unique_ptr<QMenu> menu(page->listPane()->makeContextMenu(idOf(QStringLiteral("Stop")), nullptr));
    QStringList titles;
    for (auto* action : menu->actions())
        titles.append(action->text());
    // A separator (no title) sets Delete apart; the copy shows the list's key for it.
    EXPECT_EQ(titles, (QStringList{"Copy OSC Address", "Edit", "Duplicate", "Test", "Disable", "", "Delete"}));
    EXPECT_EQ(menu->actions().at(0)->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+C"));

    // A menu serves one choice, as the user's does; each is made from the row as shown.
    const auto choose = [this](const char* action) {
        // Lets the last choice reach the list first, because the next menu takes its texts from
        // the row as it then stands.
        drainMainThread();
        std::unique_ptr<QMenu> fresh(page->listPane()->makeContextMenu(idOf(QStringLiteral("Stop")), nullptr));
        auto* chosen = fresh->findChild<QAction*>(QLatin1String(action));
        // Read before triggering, so it is the text the user would have chosen by.
        const QString text = chosen->text();
        chosen->trigger();
        return text;
    };
    EXPECT_EQ(choose("toggleEnabledAction"), "Disable");
    EXPECT_FALSE(model->settings().mappings.at(0).enabled());
    choose("duplicateAction");
    EXPECT_EQ(model->settings().mappings.size(), 3);
    EXPECT_FALSE(model->settings().mappings.at(0).enabled());
    choose("editAction");
    EXPECT_EQ(edited, QStringList{"Stop"});
    EXPECT_EQ(choose("toggleEnabledAction"), "Enable");
    EXPECT_TRUE(model->settings().mappings.at(0).enabled());
}

// Cancels first, then confirms, from the same detail button. The address holds tags and an entity
// on purpose: read as rich text it would show a bold x and a lone <, and the user would confirm
// the deletion of an address that isn't the one stored.
TEST_F(MappingsPage, DeletingAsksWithTheAddressVerbatimAndDeletesOnlyWhenConfirmed) {
    VarnelSettings settings = pageDocument();
    settings.mappings[0].address = QStringLiteral("/show/<b>x</b>&lt;");
    start(settings);
    flatList();
    selectShownRow(0);
    drainMainThread();
    QTest::mouseClick(child<QAbstractButton>("detailDelete"), Qt::LeftButton);
    // The box is there as soon as the click returns, so it is opened without a loop of its own; a
    // box run with exec() would keep this line from being reached.
    QMessageBox* box = page->confirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), "Delete this mapping?");
    EXPECT_EQ(shownTexts(*box), QStringList({"Delete this mapping?", "Stop\n/show/<b>x</b>&lt;"}));
    EXPECT_EQ(box->windowTitle(), "Delete Mapping") << "short enough for the title bar";
    EXPECT_TRUE(box->findChild<QAbstractButton*>(QStringLiteral("confirmCancel"))->icon().isNull());
    box->findChild<QAbstractButton*>(QStringLiteral("confirmCancel"))->click();
    drainMainThread();
    EXPECT_EQ(model->settings().mappings.size(), 2);

    QTest::mouseClick(child<QAbstractButton>("detailDelete"), Qt::LeftButton);
    page->confirmation()->findChild<QAbstractButton*>(QStringLiteral("confirmAction"))->click();
    drainMainThread();
    EXPECT_EQ(model->settings().mappings.size(), 1);
    // With the first row gone the selection goes to the one after it, so the detail isn't left
    // without a mapping.
    EXPECT_EQ(page->selectedMapping(), idOf(QStringLiteral("Pause")));
}

TEST_F(MappingsPage, DuplicateAtTheMappingLimitIsOffAndSaysWhyUnderTheButton) {
    VarnelSettings settings = emptySettings();
    for (qsizetype i = 0; i < VarnelSettings::mappingLimit; ++i)
        settings.mappings.append(standard(QStringLiteral("/cue/%1").arg(i), Action::keynoteNext));
    start(settings);
    flatList();
    selectShownRow(0);
    drainMainThread();
    auto* duplicate = child<QAbstractButton>("detailDuplicate");
    EXPECT_FALSE(duplicate->isEnabled());
    auto* reason = child<ProductLabel>("duplicateRefusal");
    EXPECT_TRUE(reason->isVisibleTo(page.get()));
    EXPECT_TRUE(reason->text().startsWith(QStringLiteral("This show has 128 mappings"))) << reason->text().toStdString();
    EXPECT_EQ(duplicate->toolTip(), reason->text());
    // The rows share one action and have no names of their own, so the id comes from the settings,
    // not from a title.
    std::unique_ptr<QMenu> menu(page->listPane()->makeContextMenu(model->settings().mappings.at(0).id, nullptr));
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("duplicateAction"))->isEnabled());

    // Removes index 5 while row 0 stays selected: the same detail has to notice the new count, 127
    // of 128.
    model->deleteStandardMapping(model->settings().mappings.at(5).id);
    drainMainThread();
    EXPECT_TRUE(duplicate->isEnabled()) << "room again";
    EXPECT_FALSE(reason->isVisibleTo(page.get()));
}

// A copy that the clipboard refuses must not be reported as done. Tool tip and accessible name are
// checked together, so that a screen reader is told the same as the eye.
TEST_F(MappingsPage, TheCopyControlSaysCopiedOnlyWhenThePasteboardTookTheAddress) {
    start(pageDocument());
    flatList();
    auto copyOf = [this](const QString& title) {
        return page->listPane()->rowControls(idOf(title))->findChild<QToolButton*>(QStringLiteral("rowCopy"));
    };
    desktop.clipboard().setRefuses(true);
    QTest::mouseClick(copyOf("Stop"), Qt::LeftButton);
    drainMainThread();
    EXPECT_EQ(copyOf("Stop")->toolTip(), "Copy OSC Address");
    EXPECT_EQ(copyOf("Stop")->accessibleName(), "Copy address of Stop");

    desktop.clipboard().setRefuses(false);
    QTest::mouseClick(copyOf("Stop"), Qt::LeftButton);
    drainMainThread();
    EXPECT_EQ(copyOf("Stop")->toolTip(), "Copied");
    EXPECT_EQ(copyOf("Stop")->accessibleName(), "Copied address of Stop");
    // A second row's copy takes the mark away from the first, since the clipboard no longer holds
    // that address.
    QTest::mouseClick(copyOf("Pause"), Qt::LeftButton);
    drainMainThread();
    EXPECT_EQ(copyOf("Stop")->toolTip(), "Copy OSC Address");
    EXPECT_EQ(copyOf("Pause")->toolTip(), "Copied");
    EXPECT_EQ(desktop.clipboard().text(), "/spotify/pause");
}

// One of Spotify's presets is mapped beforehand, so adding the application with its presets has to
// skip that one and count only what it really added.
TEST_F(MappingsPage, ThePickerFiltersAndPreviewsAndAddsTheApplicationsCard) {
    VarnelSettings settings = emptySettings();
    settings.mappings = {standard(QStringLiteral("/spotify/play"), Action::spotifyPlay)};
    WorkspacePicker* picker = openPicker(settings);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
    picker->state().setApps({AutomationApp{QUrl::fromLocalFile("/apps/spotify.desktop"), "Spotify", spotifyID, {}},
                             AutomationApp{QUrl::fromLocalFile("/apps/gimp.desktop"), "GNU Image Editor", "gimp", {}}});
    drainMainThread();
    auto* list = picker->findChild<QListWidget*>(QStringLiteral("pickerList"));
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows.append(list->item(i)->text());
    // The headings are rows of the list as well, so the applications sit at 1 and 3; this is why
    // the row set below is 1 and not 0.
    EXPECT_EQ(rows, (QStringList{"Standard Presets", "Spotify", "Other Installed Applications", "GNU Image Editor"}));

    // The words come in the other order and in small letters, so each is matched by itself. What
    // is left is one heading and one application, hence the count of 2.
    QTest::keyClicks(picker->findChild<QLineEdit*>(QStringLiteral("pickerSearch")), QStringLiteral("image gnu"));
    drainMainThread();
    EXPECT_EQ(list->count(), 2);
    picker->findChild<QLineEdit*>(QStringLiteral("pickerSearch"))->clear();
    picker->state().setQuery({});
    drainMainThread();
    list->setCurrentRow(1);
    drainMainThread();
    ASSERT_TRUE(picker->findChild<QWidget*>(QStringLiteral("presetPreview"))->isVisible());
    auto* withPresets = picker->findChild<QAbstractButton*>(QStringLiteral("addWithPresets"));
    ASSERT_TRUE(withPresets->isEnabled());
    QTest::mouseClick(withPresets, Qt::LeftButton); // play is mapped already: pause alone is added
    drainMainThread();
    EXPECT_FALSE(page->picker());
    EXPECT_EQ(child<ProductLabel>("scopeTitle")->text(), "Spotify");
    EXPECT_EQ(child<ProductLabel>("presetFeedback")->text(), "1 standard presets added.");
    EXPECT_EQ(model->settings().mappings.size(), 2);
    // The outcome stands right under the header's buttons, not at the page's foot.
    drainMainThread();
    const auto area = [this](const QWidget* widget) {
        return QRect(widget->mapTo(page.get(), QPoint()), widget->size());
    };
    const QRect feedback = area(child<ProductLabel>("presetFeedback"));
    const QRect add = area(child<QWidget>("scopeAdd"));
    EXPECT_TRUE(child<ProductLabel>("presetFeedback")->isVisibleTo(page.get()));
    EXPECT_GT(feedback.top(), add.bottom());
    // With the check above, the gap runs from 1 to 15 pixels; 1 means directly below, because
    // QRect::bottom() is the last row inside the rectangle.
    EXPECT_LT(feedback.top() - add.bottom(), 16) << feedback.y() << " " << add.y();
    EXPECT_EQ(feedback.right(), add.right());
}

// Return in the list adds the chosen application: with its presets where it has some, else alone. Before a row is
// chosen the plain add is already in its place, the default, and off, so Return does nothing.
TEST_F(MappingsPage, ReturnInThePickerAddsTheChosenApplication) {
    WorkspacePicker* picker = openPicker(emptySettings());
    ASSERT_TRUE(picker);
    picker->state().setApps({AutomationApp{QUrl::fromLocalFile("/apps/gimp.desktop"), "GNU Image Editor", "gimp", {}}});
    drainMainThread();
    auto* list = picker->findChild<QListWidget*>(QStringLiteral("pickerList"));
    auto* addEmpty = picker->findChild<QPushButton*>(QStringLiteral("addEmptyApplication"));
    // Return is sent to the list, not to a button, so the key has to find its way from there to
    // the default button.
    list->setFocus();
    EXPECT_TRUE(addEmpty->isVisibleTo(picker));
    EXPECT_FALSE(addEmpty->isEnabled());
    EXPECT_TRUE(addEmpty->isDefault());
    QTest::keyClick(list, Qt::Key_Return);
    drainMainThread();
    ASSERT_EQ(page->picker(), picker);

    list->setCurrentRow(1);
    drainMainThread();
    EXPECT_TRUE(addEmpty->isEnabled());
    drainMainThread();
    QTest::keyClick(list, Qt::Key_Return);
    drainMainThread();
    EXPECT_FALSE(page->picker());
    EXPECT_EQ(child<ProductLabel>("scopeTitle")->text(), "GNU Image Editor");
}

TEST_F(MappingsPage, TheOpenCardsAddAndCreateFirstButtonsCarryThePlusSymbol) {
    start(pageDocument());
    page->state().open(MappingScope::application(keynoteID));
    drainMainThread();
    EXPECT_EQ(child<ProminentButton>("scopeAdd")->text(), "Add Mapping");
    EXPECT_EQ(child<ProminentButton>("scopeAdd")->symbol(), "list-add");
    page->state().open(MappingScope::sequences());
    drainMainThread();
    ASSERT_TRUE(child<ProminentButton>("emptyScopeCreate")->isVisibleTo(page.get()));
    EXPECT_EQ(child<ProminentButton>("emptyScopeCreate")->text(), "Create First Sequence");
    EXPECT_EQ(child<ProminentButton>("emptyScopeCreate")->symbol(), "list-add");
}

TEST_F(MappingsPage, AnApplicationThatNamesNoIconShowsTheApplicationSymbolNotAFileIcon) {
    QTemporaryDir folder;
    const QString entry = folder.filePath(QStringLiteral("org.example.Bare.desktop"));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A complete entry except for an Icon key, the one thing under test.
    file.write("[Desktop Entry]\nType=Application\nName=Bare\nExec=bare\n");
    file.close();
    AppIcon icon(entry, 26);
    icon.show();
    drainMainThread();
    EXPECT_FALSE(icon.hasIcon());
}

// Starts with the focus in the list, so that finding it in the field afterwards can only come from
// the shortcut.
TEST_F(MappingsPage, CtrlFFocusesTheSearchField) {
    start(pageDocument());
    page->activateWindow();
    page->listPane()->list()->setFocus();
    QTest::keyClick(page->listPane()->list(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(child<QLineEdit>("mappingSearch")->hasFocus());
}

// Dynamic's step goes to a slide and carries none itself, so a test cue has to bring the number;
// Plain's step needs none. The field therefore shows for the first alone, and the button waits for
// a usable value. The Next mapping serves the last part, which leaves the sequences for another
// kind of row.
TEST_F(MappingsPage, TestSequenceWaitsForAUsableSlideWhenAStepTakesItFromTheCue) {
    VarnelSettings settings = emptySettings();
    settings.mappings = {standard(QStringLiteral("/keynote/next"), Action::keynoteNext, QStringLiteral("Next"))};
    settings.setSequences({sequence(QStringLiteral("Dynamic"), QStringLiteral("/show/d"),
                                    {standard(QStringLiteral("/y"), Action::keynoteGoto)}),
                           sequence(QStringLiteral("Plain"), QStringLiteral("/show/p"),
                                    {standard(QStringLiteral("/z"), Action::keynoteNext)})});
    start(settings);
    flatList();
    page->setSelectedMapping(idOf(QStringLiteral("Dynamic")));
    drainMainThread();
    auto* slide = child<QLineEdit>("testSlide");
    auto* test = child<QAbstractButton>("sequenceTest");
    ASSERT_TRUE(slide->isVisibleTo(page.get()));
    // Usable means a whole number from 1 up. Spaces around it and a plus sign are accepted; zero,
    // a negative number, letters and an empty field aren't.
    for (const auto& [text, usable] : {std::pair{"", false},
                                       {"0", false},
                                       {"-3", false},
                                       {"abc", false},
                                       {"12", true},
                                       {" 12 ", true},
                                       {"+12", true}}) {
        slide->setText(QString::fromLatin1(text));
        EXPECT_EQ(test->isEnabled(), usable) << '"' << text << '"';
    }
    QTest::mouseClick(test, Qt::LeftButton);
    ASSERT_EQ(model->cues().size(), 1);
    EXPECT_EQ(model->cues().first().address, "/show/d");

    // Another sequence gets a fresh detail: no slide field here, and coming back it is empty.
    page->setSelectedMapping(idOf(QStringLiteral("Plain")));
    drainMainThread();
    // Looked up again, because `slide` and `test` belong to the detail of the sequence shown
    // before.
    EXPECT_FALSE(child<QLineEdit>("testSlide")->isVisibleTo(page.get()));
    EXPECT_TRUE(child<QAbstractButton>("sequenceTest")->isEnabled());
    page->setSelectedMapping(idOf(QStringLiteral("Dynamic")));
    drainMainThread();
    EXPECT_TRUE(child<QLineEdit>("testSlide")->text().isEmpty());

    // So does any other row: the slide typed here is gone after a standard mapping was shown.
    child<QLineEdit>("testSlide")->setText(QStringLiteral("7"));
    page->setSelectedMapping(idOf(QStringLiteral("Next")));
    drainMainThread();
    page->setSelectedMapping(idOf(QStringLiteral("Dynamic")));
    drainMainThread();
    EXPECT_TRUE(child<QLineEdit>("testSlide")->text().isEmpty());
    EXPECT_FALSE(child<QAbstractButton>("sequenceTest")->isEnabled());
}

// The address offers no place to break, so a label that wraps only between words would widen the
// pane and bring up a horizontal scroll bar.
TEST_F(MappingsPage, ALongAddressWrapsInsideTheDetailPaneAndStaysWholeToSelectAndCopy) {
    VarnelSettings settings = pageDocument();
    const QString address = unbrokenAddress(251);
    settings.mappings[0].address = address;
    start(settings);
    page->resize(830, 700); // a detail pane of about 450 points
    flatList();
    selectShownRow(0);
    drainMainThread();

    auto* scroll = child<CardScrollArea>("detailCardArea")->scrollArea();
    ASSERT_LT(scroll->viewport()->width(), 500);
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    for (const char* value : {"detailAddress", "detailAction", "detailApplication", "detailStatus"}) {
        auto* widget = child<QWidget>(value);
        EXPECT_LE(widget->mapTo(scroll->viewport(), QPoint(widget->width(), 0)).x(), scroll->viewport()->width())
            << value;
    }
    auto* shown = child<SelectableText>("detailAddress");
    EXPECT_EQ(shown->text(), address);
    EXPECT_TRUE(shown->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_GT(shown->height(), 2 * shown->fontMetrics().lineSpacing()); // wrapped, not cut
    shown->selectAll();
    // A line break stored in the text would show up here as a separator character, so equality
    // proves that the wrapping is done in drawing only.
    EXPECT_EQ(shown->textCursor().selectedText(), address);
}

// The grid's columns follow the page's width alone: a page short enough to scroll its cards has as many columns as a
// tall one that shows them all, at every width.
TEST_F(MappingsPage, GridColumnsDependOnlyOnTheWidth) {
    VarnelSettings settings = pageDocument();
    ApplicationWorkspace workspace;
    for (int app = 0; app < 12; ++app)
        workspace.include(QStringLiteral("org.example.App%1").arg(app), QStringLiteral("App %1").arg(app));
    settings.setWorkspace(workspace);
    start(settings);
    // Tries 116 widths, from 640 to 1100 in steps of 4, since a difference would show only close
    // to a width where the number of columns changes.
    for (int width = 640; width <= 1100; width += 4) {
        page->resize(width, 420);
        drainMainThread();
        // Here the cards scroll, and a scroll bar may take some of the width; the count must not
        // be derived from what it leaves.
        const int scrolling = page->cardGrid()->columns();
        page->resize(width, 4000);
        drainMainThread();
        EXPECT_EQ(scrolling, page->cardGrid()->columns()) << "at a width of " << width;
    }
}

// Long addresses that share their start are shortened there, so that the rows showing them still read apart.
TEST_F(MappingsPage, AddressesSharingALongStartAreShortenedThereAndReadApart) {
    // Both addresses are alike up to "cue-" and differ in the two digits after it. Cut at the end,
    // both rows would read the same, so the start has to go instead.
    VarnelSettings settings = emptySettings();
    const QString shared = QStringLiteral("/show/act-1/scene-with-a-long-name-for-the-lighting-desk/cue-");
    for (const QString& cue : {QStringLiteral("12-walk-in"), QStringLiteral("13-walk-in")})
        settings.mappings.append(standard(shared + cue, Action::keynoteNext, cue));
    start(settings);
    page->resize(700, 700);
    flatList();
    const auto* list = page->listPane()->list();
    QStringList shown;
    for (int row = 0; row < 2; ++row) {
        const MappingListItem& item = page->listPane()->model()->item(row);
        const int width = page->listPane()->delegate()->textWidth(item, list->viewport()->width());
        ASSERT_GT(QFontMetrics(MappingRowDelegate::addressFont()).horizontalAdvance(item.address), width);
        // item.distinctFrom makes the difference here: without it, as in the next test,
        // addressLine() shortens in the middle.
        const QString line = MappingRowDelegate::addressLine(item.address, width, item.distinctFrom);
        EXPECT_LE(QFontMetrics(MappingRowDelegate::addressFont()).horizontalAdvance(line), width);
        EXPECT_TRUE(line.startsWith(QChar(0x2026))) << line.toStdString();
        shown.append(line);
    }
    EXPECT_TRUE(shown[0].contains(QStringLiteral("cue-12"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].contains(QStringLiteral("cue-13"))) << shown[1].toStdString();
}

TEST_F(MappingsPage, LongTitlesAndAddressesAreShortenedWithAnEllipsisNeverCut) {
    VarnelSettings settings = pageDocument();
    const QString longTitle =
        QStringLiteral("Bring the lighting desk's second preset bank to the front, recall it and fade the house");
    settings.mappings[0].displayName = longTitle;
    settings.mappings[0].address = unbrokenAddress(120);
    const QString longName = QStringLiteral("A Very Long Application Name for the Lighting Desk");
    ApplicationWorkspace workspace;
    workspace.include(QStringLiteral("org.example.LightingDesk"), longName);
    settings.setWorkspace(workspace);
    start(settings);

    // A card's title keeps one line and ends in "…"; the whole name is its tool tip and accessible name.
    auto* card = page->cardGrid()->cardView(MappingScope::application(QStringLiteral("org.example.LightingDesk")));
    ASSERT_TRUE(card);
    auto* title = card->findChild<ProductLabel*>(QStringLiteral("cardTitle"));
    EXPECT_EQ(title->text(), longName);
    // shownText() is what is drawn; text() keeps the whole name, so the shortening loses nothing
    // for code that reads it.
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << title->shownText().toStdString();
    EXPECT_LE(title->mapTo(card, QPoint(title->width(), 0)).x(), card->width());
    EXPECT_EQ(title->toolTip(), longName);

    // A row gives a long title two whole lines, the second ending in "…", and shortens the address in its middle.
    flatList();
    auto* list = page->listPane()->list();
    const MappingListItem& item = page->listPane()->model()->item(0);
    const auto* delegate = page->listPane()->delegate();
    const int textWidth = delegate->textWidth(item, list->viewport()->width());
    const QStringList lines = MappingRowDelegate::titleLines(item.title, textWidth);
    // The title needs more than two lines, and the row stops at two, with the rest folded into the
    // ellipsis of the second.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    for (const auto& line : lines)
        EXPECT_LE(QFontMetrics(MappingRowDelegate::titleFont()).horizontalAdvance(line), textWidth);
    const QFontMetrics titleMetrics(MappingRowDelegate::titleFont());
    // Two title lines and the address line have to fit: one line spacing, one line height and the
    // height of the address font.
    EXPECT_GE(list->visualRect(list->model()->index(0, 0)).height(),
              titleMetrics.lineSpacing() + titleMetrics.height() +
                  QFontMetrics(MappingRowDelegate::addressFont()).height());
    const QString address = MappingRowDelegate::addressLine(item.address, textWidth);
    EXPECT_TRUE(address.contains(QChar(0x2026)));
    EXPECT_TRUE(address.startsWith(item.address.left(4)));
    EXPECT_TRUE(address.endsWith(item.address.right(4)));
    EXPECT_LE(QFontMetrics(MappingRowDelegate::addressFont()).horizontalAdvance(address), textWidth);
}
