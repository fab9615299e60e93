#include "state/MappingsStateFixture.hpp"

#include "Executors/AppDiscovery.hpp"
#include "support/CaseName.hpp"

#include <functional>

using namespace MappingsFixture;

namespace {

// Keynote Stop and Spotify Pause (standard), a guided action of another application, a script and a sequence that
// drives Keynote only.
VarnelSettings showDocument() {
    // The rows come out as Stop, Pause, Café Next, Next Slide, Lights, Opening. Many tests below
    // rely on these titles, on this order and on the total of six, so an added row changes their
    // expectations too.
    VarnelSettings settings = emptySettings();
    settings.mappings = {
        standard(QStringLiteral("/keynote/stop"), Action::keynoteStop, QStringLiteral("Stop")),
        standard(QStringLiteral("/spotify/pause"), Action::spotifyPause, QStringLiteral("Pause")),
        standard(QStringLiteral("/keynote/next"), Action::keynoteNext, QStringLiteral("Caf\u00E9 Next"))};
    settings.setVisualActions(
        {keyboard(QStringLiteral("Next Slide"), QStringLiteral("/deck/next"), "org.example.Deck")});
    // The script is switched on but its revision is not approved. Later tests build on that: its
    // card asks for approval, and once switched off it cannot be switched on again.
    settings.setLocalActions({script(QStringLiteral("Lights"), QStringLiteral("/lights/on"))});
    settings.setSequences({sequence(QStringLiteral("Opening"), QStringLiteral("/show/open"),
                                    {standard(QStringLiteral("/x"), Action::keynoteStart)})});
    return settings;
}

} // namespace

// The titles are compared as a whole list, so a case fails on a wrong order as well as on a wrong
// row.
struct FilterCase {
    const char* name;
    QString query;
    QStringList titles;
};

class MappingsFilter : public MappingsStateTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(MappingsFilter, KeepsRowsHoldingEveryWordAnywhere) {
    start(showDocument());
    state->chooseLayout(false);
    // The query is set after the layout because choosing a layout empties it; the other way round,
    // each case would search for nothing and see all six rows.
    state->setQuery(GetParam().query);
    EXPECT_EQ(titles(state->filtered()), GetParam().titles);
}

// A query of blanks, including a tab and the no-break space U+00A0, holds no words and so excludes
// no row. One word without a match is enough to drop a row: "keynote" alone has hits, "keynote
// zzz" has none.
INSTANTIATE_TEST_SUITE_P(
    MappingsPage, MappingsFilter,
    ::testing::Values(FilterCase{"empty", QString(), {"Stop", "Pause", "Café Next", "Next Slide", "Lights", "Opening"}},
                      FilterCase{"blanksOnly",
                                 QStringLiteral(" \t\u00A0 "),
                                 {"Stop", "Pause", "Café Next", "Next Slide", "Lights", "Opening"}},
                      // Title and application name are different fields; the words may come from both.
                      FilterCase{"wordsFromTwoFields", QStringLiteral("keynote   STOP"), {"Stop"}},
                      // The sequence's step summary names its Impress step.
                      FilterCase{"applicationName", QStringLiteral("impress"), {"Stop", "Café Next", "Opening"}},
                      // A sequence lives in the Sequences scope even when it drives Keynote only.
                      FilterCase{"scopeName", QStringLiteral("sequences"), {"Opening"}},
                      FilterCase{"withoutAccent", QStringLiteral("cafe"), {"Café Next"}},
                      FilterCase{"address", QStringLiteral("/lights"), {"Lights"}},
                      FilterCase{"oneWordMissing", QStringLiteral("keynote zzz"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MappingsStateTest, TheOpenCardNarrowsRowsOnlyInTheCardLayout) {
    start(showDocument());
    state->open(MappingScope::application(keynoteID));
    // rows() is narrowed by the open card before any search: Pause belongs to Spotify, and Opening
    // stays out although its step drives Keynote.
    EXPECT_EQ(titles(state->rows()), (QStringList{"Stop", "Café Next"}));
    state->setSelected(rowTitled(QStringLiteral("Stop")).id());
    ASSERT_TRUE(state->activeRow());

    // The flat layout lists everything whatever card was open.
    state->chooseLayout(false);
    EXPECT_EQ(state->rows().size(), 6);
    EXPECT_EQ(state->searchPlaceholder(), "Search mappings");

    // The grid shows no detail, but the selection's scope is still known.
    state->chooseLayout(true);
    // The layout changes have cleared the earlier selection, so a row is selected again. Selecting
    // it opens its card, which is why the scope is then reset to get back to the grid.
    state->setSelected(rowTitled(QStringLiteral("Lights")).id());
    state->open(std::nullopt);
    EXPECT_EQ(state->mainArea(), MappingsPageState::MainArea::grid);
    EXPECT_EQ(state->searchPlaceholder(), "Search apps, mappings or OSC addresses");
    EXPECT_FALSE(state->activeRow());
}

TEST_F(MappingsStateTest, ChoosingALayoutStoresItAndClearsTheTransientState) {
    start(showDocument());
    EXPECT_TRUE(state->isGrouped());
    // Each part of the transient state gets a value first, since clearing something already empty
    // would prove nothing.
    state->open(MappingScope::scripts());
    state->setSelected(rowTitled(QStringLiteral("Lights")).id());
    state->setQuery(QStringLiteral("lights"));
    state->showPresetResult({1, 0});
    // Starts with an id, so the check below passes only if the signal arrived and carried an empty
    // selection.
    std::optional<QUuid> reported = QUuid::createUuid();
    QObject::connect(state.get(), &MappingsPageState::selectedChanged, [&](const auto& id) { reported = id; });

    state->chooseLayout(false);
    EXPECT_FALSE(state->isGrouped());
    EXPECT_EQ(desktop.keyValueStore().value(MappingsPageState::groupedKey), QVariant(false));
    EXPECT_FALSE(state->selected());
    EXPECT_FALSE(reported);
    EXPECT_FALSE(state->scope());
    EXPECT_TRUE(state->query().isEmpty());
    EXPECT_TRUE(state->presetFeedback().isEmpty());

    // A page made later reads the stored layout.
    MappingsPageState later(*model, desktop.keyValueStore(), {});
    EXPECT_FALSE(later.isGrouped());
}

struct StatusCase {
    const char* name;
    // A factory rather than a finished row, so the row is built when the test body runs and not
    // while the cases are being registered.
    std::function<MappingRow()> row;
    bool resolved;      // the target lookup has run (nothing is installed)
    bool permissionsIn; // the checker has answered: not trusted, Keynote denied
    QString status;
};

class RowStatus : public MappingsStateTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(RowStatus, FollowsThePrecedence) {
    start(emptySettings());
    // Both steps are optional because not knowing yet is a state of its own: before the lookup an
    // application is not called unavailable, and before the permission answer no consent is
    // reported as missing.
    if (GetParam().resolved)
        state->resolveTargets();
    if (GetParam().permissionsIn)
        state->setPermissions(
            {true, false, {{ProductPermissions::Target::keynote, ProductPermissions::Status::denied()}}});
    // The row is handed in directly and is not part of the document, which is empty. The status
    // therefore comes from the row itself and from what the page knows about targets and
    // permissions.
    EXPECT_EQ(state->rowStatus(GetParam().row()), GetParam().status);
}

namespace {
MappingRow keynoteStop(bool enabled = true) {
    auto mapping = standard(QStringLiteral("/k"), Action::keynoteStop);
    mapping.setEnabled(enabled);
    return mapping;
}
MappingRow unapprovedScript(bool enabled) {
    return script(QStringLiteral("S"), QStringLiteral("/s"), enabled);
}
// The identifier only says what the row stands for; this suite installs nothing. The cases using
// it leave resolved false, so that availability is not judged yet.
MappingRow shortcutOfInstalledApp() {
    return keyboard(QStringLiteral("K"), QStringLiteral("/k"), QStringLiteral("org.example.Installed"));
}
// Menus need the accessibility bus on; keys need no consent.
MappingRow menuOfInstalledApp() {
    return VisualAction(QStringLiteral("M"), QStringLiteral("/m"), QStringLiteral("org.example.Installed"),
                        VisualAction::Menu{{QStringLiteral("File"), QStringLiteral("Save")}});
}
} // namespace

// Read together, the cases give the order: switched off, then approval, then a missing
// application, then consent, and "Enabled" when nothing is in the way. The same Keynote row shows
// the third step: with lookup and answer both in, the missing application wins over the denied
// automation; without the lookup, the denial shows.
INSTANTIATE_TEST_SUITE_P(
    MappingsPage, RowStatus,
    ::testing::Values(
        StatusCase{"switchedOffBeatsApproval", [] { return unapprovedScript(false); }, true, true, "Disabled"},
        StatusCase{"approvalBeatsEverythingElse", [] { return unapprovedScript(true); }, true, true,
                   "Approval required"},
        StatusCase{"enabledBeforeResolution", [] { return keynoteStop(); }, false, false, "Enabled"},
        StatusCase{"unavailableBeatsAutomation", [] { return keynoteStop(); }, true, true, "Application unavailable"},
        StatusCase{"switchedOffMapping", [] { return keynoteStop(false); }, true, true, "Disabled"},
        StatusCase{"automationAfterAnswer", [] { return keynoteStop(); }, false, true, "Automation approval required"},
        StatusCase{"noPermissionTextBeforeAnswer", [] { return shortcutOfInstalledApp(); }, false, false, "Enabled"},
        StatusCase{"accessibilityAfterAnswer", [] { return menuOfInstalledApp(); }, false, true,
                   "Accessibility required"},
        StatusCase{"shortcutNeedsNoAccessibility", [] { return shortcutOfInstalledApp(); }, false, true, "Enabled"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MappingsStateTest, NamesScopesByFixedNameThenWorkspaceThenFileThenIdentifier) {
    VarnelSettings settings = emptySettings();
    ApplicationWorkspace workspace;
    workspace.include(QStringLiteral("org.example.Named"), QStringLiteral("Stored Name"));
    // Keynote has a fixed name, so this stored one must lose. Without it, the test could not tell
    // a fixed name from a missing stored name.
    workspace.include(keynoteID, QStringLiteral("Not This"));
    settings.setWorkspace(workspace);
    settings.setVisualActions({keyboard("A", "/a", "org.example.Named"), keyboard("B", "/b", "org.example.Tools"),
                               keyboard("C", "/c", "org.example.Unknown")});
    start(settings);
    // The file is called Other on purpose: the expected "Stored Name" shows that the workspace
    // name goes before the file name.
    desktop.applications().install(QStringLiteral("org.example.Named"), QStringLiteral("/apps/Other.app"));
    // The trailing slash belongs to the test: the name has to come out as "Show Tools", without
    // the slash and the ".app" suffix.
    desktop.applications().install(QStringLiteral("org.example.Tools"), QStringLiteral("/apps/Show Tools.app/"));

    // The application is installed by now, but the page has not looked it up, so the identifier
    // stands in for the name.
    EXPECT_EQ(state->appName(MappingScope::application(QStringLiteral("org.example.Tools"))), "org.example.Tools");
    state->resolveTargets();
    EXPECT_EQ(state->appName(MappingScope::application(QStringLiteral("org.example.Tools"))), "Show Tools");
    EXPECT_EQ(state->appName(MappingScope::application(QStringLiteral("org.example.Named"))), "Stored Name");
    EXPECT_EQ(state->appName(MappingScope::application(QStringLiteral("org.example.Unknown"))), "org.example.Unknown");
    EXPECT_EQ(state->appName(MappingScope::application(keynoteID)), "LibreOffice Impress");
    // No mapping in this document targets this identifier, so its name cannot come from a row, the
    // workspace or an installed file.
    EXPECT_EQ(state->appName(MappingScope::application(QStringLiteral("com.apple.shortcuts"))), "Apple Shortcuts");
    EXPECT_EQ(state->appName(MappingScope::general()), "General Actions");
    EXPECT_EQ(state->appName(MappingScope::scripts()), "Local Scripts");
    EXPECT_EQ(state->appName(MappingScope::sequences()), "Sequences");
}

TEST_F(MappingsStateTest, AnInstalledApplicationIsNamedAsItCallsItselfNotByItsIdentifier) {
    VarnelSettings settings = emptySettings();
    settings.setVisualActions({keyboard("Clear", "/calc/clear", "org.example.Calc")});
    start(settings);
    // The third argument is the name the application gives itself. The file name would yield only
    // the identifier again, so "Calculator" can come from nowhere else.
    desktop.applications().install(QStringLiteral("org.example.Calc"),
                                   QStringLiteral("/usr/share/applications/org.example.Calc.desktop"),
                                   QStringLiteral("Calculator"));
    state->resolveTargets();

    const MappingRow row = state->allRows().front();
    EXPECT_EQ(state->appName(row), "Calculator");
    EXPECT_EQ(cardTitles(), QStringList{"Calculator"});
    // The address holds "calc" but not "calculator", so this row is found only if the looked-up
    // name has reached the search text.
    state->setQuery(QStringLiteral("calculator clear"));
    EXPECT_EQ(titles(state->filtered()), QStringList{"Clear"});
}

TEST_F(MappingsStateTest, CardsSortFavouritesFirstThenInNaturalOrder) {
    VarnelSettings settings = emptySettings();
    ApplicationWorkspace workspace;
    // The entries with 10 come before those with 2, so the order of insertion cannot pass for a
    // sorted one. Natural order reads digits as a number and puts "App 2" before "App 10", where a
    // comparison by character would do the opposite.
    for (const auto& [id, name] :
         {std::pair{"a.10", "App 10"}, {"a.2", "App 2"}, {"d.10", "deck 10"}, {"d.2", "Deck 2"}, {"z", "Zebra"}})
        workspace.include(QString::fromLatin1(id), QString::fromUtf8(name));
    workspace.toggleFavorite(QStringLiteral("d.10"), {});
    workspace.toggleFavorite(QStringLiteral("d.2"), {});
    settings.setWorkspace(workspace);
    settings.setLocalActions({script(QStringLiteral("Lights"), QStringLiteral("/l"))});
    start(settings);

    EXPECT_EQ(cardTitles(), (QStringList{"Deck 2", "deck 10", "App 2", "App 10", "Local Scripts", "Zebra"}));

    // Toggling through the page saves the document; the card moves at once.
    state->toggleFavorite(state->cards().at(0));
    EXPECT_EQ(cardTitles(), (QStringList{"deck 10", "App 2", "App 10", "Deck 2", "Local Scripts", "Zebra"}));
    EXPECT_TRUE(state->error().isEmpty());
}

TEST_F(MappingsStateTest, CardsCountTheirRowsAndRaiseAttentionOnlyForSwitchedOnRows) {
    VarnelSettings settings = showDocument();
    auto off = standard(QStringLiteral("/keynote/prev"), Action::keynotePrevious, QStringLiteral("Back"));
    off.setEnabled(false);
    settings.mappings.append(off);
    settings.setLocalActions({script(QStringLiteral("Off"), QStringLiteral("/off"), false),
                              script(QStringLiteral("Lights"), QStringLiteral("/lights/on"))});
    ApplicationWorkspace workspace;
    workspace.include(QStringLiteral("org.example.Empty"), QStringLiteral("Empty App"));
    // Removing an application from the workspace hides its card; the Pause row that targets it
    // stays in the document.
    workspace.remove(spotifyID);
    settings.setWorkspace(workspace);
    start(settings);
    // Installed after start() but not resolved yet, so the first group of checks still sees cards
    // without availability.
    desktop.applications().install(keynoteID, QStringLiteral("/apps/Keynote.app"));

    // Reads the cards anew on each call, so the checks after resolveTargets() see the new state. A
    // missing title throws and fails the test at once, where an empty card could satisfy the
    // checks for no attention.
    const auto byTitle = [this](const QString& title) {
        for (const auto& card : state->cards()) {
            if (card.title == title)
                return card;
        }
        throw std::runtime_error("no card " + title.toStdString());
    };
    // The sequence gets no card here, and the hidden Spotify none although a row targets it.
    EXPECT_EQ(cardTitles(), (QStringList{"Empty App", "LibreOffice Impress", "Local Scripts", "org.example.Deck"}));
    // Stop, Café Next and the switched-off Back make three, two of them enabled. Opening also
    // drives Keynote but is not counted here.
    EXPECT_EQ(byTitle("LibreOffice Impress").count, 3);
    EXPECT_EQ(byTitle("LibreOffice Impress").enabled, 2);
    EXPECT_EQ(byTitle("Local Scripts").attention, "Approval required"); // the switched-off script says nothing
    EXPECT_EQ(byTitle("Empty App").count, 0);
    EXPECT_FALSE(byTitle("Empty App").attention);

    state->resolveTargets();
    // A card without rows can still need attention: the lookup did not find its application, and
    // before the lookup the same card was silent.
    EXPECT_EQ(byTitle("Empty App").attention, "Application unavailable");
    EXPECT_EQ(byTitle("LibreOffice Impress").location, "/apps/Keynote.app");
    EXPECT_FALSE(byTitle("LibreOffice Impress").attention);
    EXPECT_TRUE(state->targetIDs().contains(spotifyID)); // hidden applications are still looked up
    EXPECT_FALSE(state->pickerVisibleIDs().contains(spotifyID));
}

TEST_F(MappingsStateTest, ACardStaysForItsTitleOrForARowMatchingTheWholeQuery) {
    start(showDocument());
    state->setQuery(QStringLiteral("pause"));
    EXPECT_EQ(cardTitles(), QStringList{"Spotify"});
    // Both words have to match in one row or the card goes: "pause" is found, "zzz" is not.
    state->setQuery(QStringLiteral("pause zzz"));
    EXPECT_TRUE(cardTitles().isEmpty());
    // Part of the card's title is enough, in either case of letters.
    state->setQuery(QStringLiteral("IMPR"));
    EXPECT_EQ(cardTitles(), QStringList{"LibreOffice Impress"});
    state->setQuery(QStringLiteral("   "));
    // Blanks count as no search, so all the cards are back: Impress, Spotify, the Deck application
    // and Local Scripts. The sequence has no card in this list.
    EXPECT_EQ(cardTitles().size(), 4);
}

struct PresetCase {
    const char* name;
    // Written as added, then skipped: {2, 1} stands for two added and one skipped.
    WorkspacePreset::Outcome outcome;
    QString text;
};

class PresetFeedback : public ::testing::TestWithParam<PresetCase> {};

TEST_P(PresetFeedback, SaysWhatWasAddedAndSkipped) {
    EXPECT_EQ(MappingsPageState::presetResultText(GetParam().outcome), GetParam().text);
}

// The four cases cover each combination of zero and non-zero counts, and each has its own wording.
// With both at zero, nothing was added and nothing was in the way, so the presets count as already
// there.
INSTANTIATE_TEST_SUITE_P(
    MappingsPage, PresetFeedback,
    ::testing::Values(
        PresetCase{"oneAdded", {1, 0}, "1 standard presets added."},
        PresetCase{
            "addedAndSkipped",
            {2, 1},
            "2 standard presets added. 1 skipped because an address is in use or the mapping limit was reached."},
        PresetCase{"allConflicting",
                   {0, 5},
                   "No new presets added. 5 skipped because an address is in use or the mapping limit was reached."},
        PresetCase{"nothingToDo", {0, 0}, "All standard presets already added."}),
    [](const auto& info) { return std::string(info.param.name); });

struct CountsCase {
    int count;
    int enabled;
    QString mappings;
    QString sequences;
};

class CountsLines : public ::testing::TestWithParam<CountsCase> {};

TEST_P(CountsLines, UseTheSingularForOne) {
    EXPECT_EQ(mappingCountsLine(GetParam().count, GetParam().enabled), GetParam().mappings);
    EXPECT_EQ(sequenceCountsLine(GetParam().count, GetParam().enabled), GetParam().sequences);
}

// The noun follows the total and not the enabled count: one mapping with none enabled stays
// singular, while zero takes the plural. The 1234 case fixes that large numbers are written
// without a group separator.
INSTANTIATE_TEST_SUITE_P(MappingsPage, CountsLines,
                         ::testing::Values(CountsCase{0, 0, "0 mappings · 0 enabled", "0 sequences · 0 enabled"},
                                           CountsCase{1, 0, "1 mapping · 0 enabled", "1 sequence · 0 enabled"},
                                           CountsCase{1, 1, "1 mapping · 1 enabled", "1 sequence · 1 enabled"},
                                           CountsCase{1234, 3, "1234 mappings · 3 enabled",
                                                      "1234 sequences · 3 enabled"}),
                         [](const auto& info) {
                             // GoogleTest needs a unique name made of letters, digits and
                             // underscores for each case. Both numbers go in because two cases
                             // share the count 1 and differ only in how many are enabled.
                             return "Count" + std::to_string(info.param.count) + "Enabled" +
                                    std::to_string(info.param.enabled);
                         });

TEST_F(MappingsStateTest, InstallingPresetsReportsTheOutcomeAndOffersThemOnlyOnceResolved) {
    VarnelSettings settings = emptySettings();
    settings.mappings = {standard(QStringLiteral("/keynote/stop"), Action::keynoteNext)}; // Stop's address is taken
    start(settings);
    state->open(MappingScope::application(keynoteID));
    // The card is open, but without a finished lookup no preset is offered, whether or not the
    // application is there.
    EXPECT_FALSE(state->currentPreset());
    desktop.applications().install(keynoteID, QStringLiteral("/apps/Keynote.app"));
    state->resolveTargets();
    ASSERT_TRUE(state->currentPreset());

    state->installPresets(*state->currentPreset());
    // Next is mapped already; Stop meets its address in use; start, previous and go to slide are added.
    EXPECT_EQ(state->presetFeedback(),
              "3 standard presets added. 1 skipped because an address is in use or the mapping limit was reached.");
    // The one mapping from the start plus three added presets. Next counts neither as added nor as
    // skipped, because a mapping with that action exists already, at Stop's address.
    EXPECT_EQ(model->settings().mappings.size(), 4);
    // On the second run the three added presets are mapped as well and drop out of both counts.
    // Stop still meets its address in use, which leaves none added and one skipped.
    state->installPresets(*state->currentPreset());
    EXPECT_EQ(state->presetFeedback(),
              "No new presets added. 1 skipped because an address is in use or the mapping limit was reached.");

    // Scopes without a preset offer none.
    state->open(MappingScope::general());
    EXPECT_FALSE(state->currentPreset());
}

TEST_F(MappingsStateTest, AFailedSaveShowsTheModelsSentenceAndKeepsTheFeedback) {
    VarnelSettings settings = emptySettings();
    ApplicationWorkspace workspace;
    workspace.include(spotifyID, QStringLiteral("Spotify"));
    settings.setWorkspace(workspace);
    start(settings);
    desktop.applications().install(spotifyID, QStringLiteral("/apps/Spotify.app"));
    state->open(MappingScope::application(spotifyID));
    state->resolveTargets();
    ASSERT_TRUE(state->currentPreset());
    // Puts a known text in place before the failing save, so the check below can tell feedback
    // that was kept from feedback that was replaced or cleared.
    state->showPresetResult({0, 0});
    desktop.keyValueStore().setWriteFailure(QStringLiteral("The disk is full."));
    state->installPresets(*state->currentPreset());
    EXPECT_FALSE(state->error().isEmpty());
    EXPECT_EQ(state->presetFeedback(), "All standard presets already added.");
    // The presets must not linger in the model's settings when they could not be stored.
    EXPECT_TRUE(model->settings().mappings.isEmpty());
}

TEST_F(MappingsStateTest, RevealingTheSelectionOpensItsCardOrLeavesTheCardsForAHiddenApplication) {
    VarnelSettings settings = showDocument();
    ApplicationWorkspace workspace;
    workspace.remove(spotifyID);
    settings.setWorkspace(workspace);
    start(settings);

    state->setQuery(QStringLiteral("stop"));
    state->setSelected(rowTitled(QStringLiteral("Stop")).id());
    EXPECT_EQ(state->scope(), MappingScope::application(keynoteID));
    EXPECT_EQ(state->query(), "stop"); // the search shows the row, so it stays

    // "stop" does not match Lights, so keeping the search would hide the row just selected. Here
    // the query gives way, unlike in the step above.
    state->setSelected(rowTitled(QStringLiteral("Lights")).id());
    EXPECT_EQ(state->scope(), MappingScope::scripts());
    EXPECT_TRUE(state->query().isEmpty());

    state->setQuery(QStringLiteral("zzz"));
    // Spotify is hidden and has no card to open, so the page turns to the flat layout to reach the
    // row. Unlike chooseLayout(), this change clears neither the search nor the scope.
    state->setSelected(rowTitled(QStringLiteral("Pause")).id());
    EXPECT_FALSE(state->isGrouped());
    EXPECT_EQ(state->query(), "zzz"); // switching layout leaves the search and scope as they are
    EXPECT_EQ(state->scope(), MappingScope::scripts());
}

TEST_F(MappingsStateTest, EditingTheSelectedRowToAnotherApplicationMovesToItsCard) {
    start(showDocument());
    const auto next = rowTitled(QStringLiteral("Next Slide"));
    state->setSelected(next.id());
    EXPECT_EQ(state->scope(), MappingScope::application("org.example.Deck"));
    // A copy of the action under the same id, so saving it replaces the selected row instead of
    // adding one.
    VisualAction moved = *next.visual();
    moved.bundleID = QStringLiteral("org.example.Other");
    // Saved through the model and not through the page, so the open card has to follow the model's
    // change by itself.
    model->saveVisualAction(moved);
    EXPECT_EQ(state->scope(), MappingScope::application("org.example.Other"));
}

// A mapping made from an application's card that the save turns into a script or a sequence belongs to another card:
// the card the user started from stays, and says where the mapping went.
TEST_F(MappingsStateTest, ASavedRowOfAnotherCardKeepsTheOpenCardAndSaysWhereItWent) {
    start(showDocument());
    std::optional<QUuid> reported;
    QObject::connect(state.get(), &MappingsPageState::selectedChanged, [&](const auto& id) { reported = id; });
    state->open(MappingScope::application(QStringLiteral("org.example.Deck")));

    const QUuid opening = rowTitled(QStringLiteral("Opening")).id();
    // False tells the caller that the row was not selected because it lies outside the open card.
    // Scope and selection stay as they were, and a notice takes the place of the jump.
    EXPECT_FALSE(state->showSaved(opening));
    EXPECT_EQ(state->scope(), MappingScope::application(QStringLiteral("org.example.Deck")));
    EXPECT_EQ(state->selected(), std::nullopt);
    ASSERT_TRUE(state->savedElsewhere());
    EXPECT_EQ(state->savedElsewhere()->text,
              "\u201COpening\u201D has more than one step, so it is saved as a sequence, under Sequences.");
    EXPECT_EQ(state->savedElsewhere()->showTitle, "Show in Sequences");

    // A later save elsewhere replaces the earlier notice, so there is one at a time.
    EXPECT_FALSE(state->showSaved(rowTitled(QStringLiteral("Lights")).id()));
    EXPECT_EQ(state->savedElsewhere()->text, "\u201CLights\u201D is saved under Local Scripts.");

    // Show goes there with the row selected, and the main window hears of it.
    state->showSavedElsewhere();
    EXPECT_EQ(state->scope(), MappingScope::scripts());
    EXPECT_EQ(state->selected(), rowTitled(QStringLiteral("Lights")).id());
    EXPECT_EQ(reported, rowTitled(QStringLiteral("Lights")).id());
    EXPECT_FALSE(state->savedElsewhere());

    // A row of the open card, or any row in the flat layout, is simply selected.
    state->open(MappingScope::application(QStringLiteral("org.example.Deck")));
    const QUuid next = rowTitled(QStringLiteral("Next Slide")).id();
    EXPECT_TRUE(state->showSaved(next));
    EXPECT_EQ(state->selected(), next);
    EXPECT_EQ(reported, next);
    state->chooseLayout(false);
    // The same row that was turned away above. Without cards there is no other card for it to
    // belong to, so it can be selected where the user is.
    EXPECT_TRUE(state->showSaved(opening));
    EXPECT_EQ(state->selected(), opening);
    EXPECT_FALSE(state->savedElsewhere());
}

TEST_F(MappingsStateTest, DeletingTheSelectedRowSelectsTheFirstShownRow) {
    start(showDocument());
    state->chooseLayout(false);
    std::optional<QUuid> reported;
    QObject::connect(state.get(), &MappingsPageState::selectedChanged, [&](const auto& id) { reported = id; });

    // Every kind deletes through the model; the sequence through a whole-document save.
    for (const auto& [title, next] :
         {std::pair{"Opening", "Stop"}, {"Lights", "Stop"}, {"Next Slide", "Stop"}, {"Stop", "Pause"}}) {
        // The row is selected first because deleting another row leaves the selection alone, as
        // the end of this test shows.
        state->setSelected(rowTitled(title).id());
        // Deletion takes two calls: askDelete() names the row, and confirmDelete() has no argument
        // and acts on the one asked about. deleteRow(), used further down, does it in one step.
        state->askDelete(rowTitled(title));
        state->confirmDelete();
        EXPECT_TRUE(state->error().isEmpty());
        EXPECT_EQ(state->selected(), rowTitled(next).id()) << title;
        EXPECT_EQ(reported, state->selected());
    }
    EXPECT_EQ(titles(state->allRows()), (QStringList{"Pause", "Café Next"}));

    // Another row's deletion keeps the selection; the last row leaves none.
    state->deleteRow(rowTitled(QStringLiteral("Café Next")));
    EXPECT_EQ(state->selected(), rowTitled(QStringLiteral("Pause")).id());
    state->deleteRow(rowTitled(QStringLiteral("Pause")));
    EXPECT_FALSE(state->selected());
}

TEST_F(MappingsStateTest, AFailedDeletionKeepsTheSelectionAndShowsTheError) {
    start(showDocument());
    const auto stop = rowTitled(QStringLiteral("Stop"));
    state->setSelected(stop.id());
    // Set after start() and the selection, so that the deletion is the step that fails.
    desktop.keyValueStore().setWriteFailure(QStringLiteral("The disk is full."));
    state->deleteRow(stop);
    EXPECT_FALSE(state->error().isEmpty());
    EXPECT_EQ(state->selected(), stop.id());
    EXPECT_EQ(state->allRows().size(), 6);
}

TEST_F(MappingsStateTest, DuplicatingSelectsTheCopyAndClearsTheSearch) {
    start(showDocument());
    state->chooseLayout(false);
    const auto stop = rowTitled(QStringLiteral("Stop"));
    state->setQuery(QStringLiteral("stop"));
    state->duplicate(stop);
    ASSERT_TRUE(state->selected());
    EXPECT_NE(*state->selected(), stop.id());
    EXPECT_TRUE(state->query().isEmpty());
    // The copy needs an address of its own, formed here by adding "-copy" to that of the original.
    EXPECT_EQ(state->activeRow()->address(), "/keynote/stop-copy");

    state->setSelected(stop.id());
    // Deletes behind the page's back. The local row is a copy taken earlier and outlives the
    // mapping, so duplicate() is asked for a row the model no longer has.
    model->deleteStandardMapping(stop.id());
    state->duplicate(stop);
    EXPECT_EQ(state->error(), "Could not duplicate. This mapping no longer exists.");
    // The failed attempt leaves the selection on the old id, even though its mapping is gone.
    EXPECT_EQ(state->selected(), stop.id());
}

// Each kind counts against its own limit: a full kind refuses Duplicate with the reason, the others still duplicate.
struct FullKindCase {
    const char* name;
    // Fills one kind up to its limit. fullRow must name a row of that kind, freeRow a row of
    // another kind, and noun the words the refusal uses for the full one.
    std::function<void(VarnelSettings&)> fill;
    QString fullRow;
    QString freeRow;
    QString noun;
};

class DuplicateAtTheLimit : public MappingsStateTest, public ::testing::WithParamInterface<FullKindCase> {};

TEST_P(DuplicateAtTheLimit, IsRefusedWithTheReasonForTheFullKindOnly) {
    VarnelSettings settings = showDocument();
    GetParam().fill(settings);
    start(settings);
    // The number 128 is written out here, while the cases fill up to VarnelSettings::mappingLimit.
    // If that limit changes, this text has to change with it.
    EXPECT_EQ(state->duplicateRefusal(rowTitled(GetParam().fullRow)),
              QStringLiteral("This show has 128 %1, the most Quorvel keeps: delete one to make room for a copy.")
                  .arg(GetParam().noun));
    // No value means that the copy is allowed.
    EXPECT_EQ(state->duplicateRefusal(rowTitled(GetParam().freeRow)), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DuplicateAtTheLimit,
    ::testing::Values(
        FullKindCase{"standard",
                     [](VarnelSettings& settings) {
                         // The current size numbers each address, which keeps them distinct. The
                         // document starts with three mappings, so the first one added is
                         // "/cue/3".
                         while (settings.mappings.size() < VarnelSettings::mappingLimit)
                             settings.mappings.append(standard(
                                 QStringLiteral("/cue/%1").arg(settings.mappings.size()), Action::keynotePrevious));
                     },
                     QStringLiteral("Stop"), QStringLiteral("Opening"), QStringLiteral("mappings")},
        FullKindCase{"sequence",
                     [](VarnelSettings& settings) {
                         // Collects the new sequences in a local list and sets them in one go. The
                         // list starts with Opening, so the added ones are numbered from 1.
                         auto sequences = settings.sequences();
                         while (sequences.size() < VarnelSettings::mappingLimit)
                             sequences.append(sequence(QStringLiteral("S%1").arg(sequences.size()),
                                                       QStringLiteral("/seq/%1").arg(sequences.size()),
                                                       {standard(QStringLiteral("/x"), Action::keynoteStart)}));
                         settings.setSequences(sequences);
                     },
                     QStringLiteral("Opening"), QStringLiteral("Stop"), QStringLiteral("sequence mappings")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MappingsStateTest, ARefusedSwitchSelectsTheRowAndShowsWhy) {
    start(showDocument());
    const auto lights = rowTitled(QStringLiteral("Lights"));
    state->changeEnabled(false, lights);
    EXPECT_TRUE(state->error().isEmpty());
    // Fetched again because the lights row above still holds the state from before it was switched
    // off.
    state->changeEnabled(true, rowTitled(QStringLiteral("Lights")));
    EXPECT_EQ(state->error(), "Approve this script revision before enabling it.");
    EXPECT_EQ(state->selected(), lights.id());
    EXPECT_FALSE(rowTitled(QStringLiteral("Lights")).requestedEnabled());
}

TEST_F(MappingsStateTest, TestingOpensTheEditorWhenARunNeedsMoreInput) {
    VarnelSettings settings = showDocument();
    settings.mappings.append(standard(QStringLiteral("/goto"), Action::keynoteGoto, QStringLiteral("Go")));
    // Replaces the whole list of sequences, so Opening is gone and Dynamic is the only one.
    settings.setSequences({sequence(QStringLiteral("Dynamic"), QStringLiteral("/show/d"),
                                    {standard(QStringLiteral("/y"), Action::keynoteGoto)})});
    start(settings);

    // None of the three can run as it stands: Go has no slide to go to, Lights is not approved,
    // and Dynamic contains a step like Go. Each asks for the editor once, in this order, and no
    // cue is recorded.
    for (const QString title : {"Go", "Lights", "Dynamic"})
        state->test(rowTitled(title));
    EXPECT_EQ(edited, (QList<QUuid>{rowTitled("Go").id(), rowTitled("Lights").id(), rowTitled("Dynamic").id()}));
    EXPECT_TRUE(model->cues().isEmpty());

    // A switched-off standard mapping is tested all the same.
    state->changeEnabled(false, rowTitled(QStringLiteral("Stop")));
    state->test(rowTitled(QStringLiteral("Stop")));
    // Lets the started run reach the fakes before their recorded calls are read.
    settle();
    EXPECT_TRUE(fakes.calls.join('\n').contains("run presenter stop")) << fakes.calls.join('\n').toStdString();
    // Still the three from before, so testing Stop ran it and did not ask for the editor.
    EXPECT_EQ(edited.size(), 3);
}

TEST_F(MappingsStateTest, AGuidedTestRefusalStaysOnTheErrorLine) {
    VarnelSettings settings = emptySettings();
    settings.setVisualActions({keyboard(QStringLiteral("Key"), QStringLiteral("/k"), QStringLiteral("org.example"))});
    start(settings);
    auto broken = *rowTitled(QStringLiteral("Key")).visual();
    // Empties the name in a local copy, which makes the test run refuse it while the stored action
    // stays valid.
    broken.name.clear();
    state->test(MappingRow(broken));
    EXPECT_FALSE(state->error().isEmpty());
    const QString refusal = state->error();
    // The stored, valid action is tested next. Starting it must not wipe the earlier refusal, or
    // the user might miss it.
    state->test(rowTitled(QStringLiteral("Key")));
    EXPECT_EQ(state->error(), refusal);
}

TEST_F(MappingsStateTest, CopyMarksTheRowOnlyWhenThePasteboardTookTheAddress) {
    start(showDocument());
    // With the clipboard refusing, nothing was copied, so no row may claim it was.
    desktop.clipboard().setRefuses(true);
    state->copy(rowTitled(QStringLiteral("Stop")));
    EXPECT_FALSE(state->copied());
    desktop.clipboard().setRefuses(false);
    state->copy(rowTitled(QStringLiteral("Stop")));
    // The second copy moves the mark from Stop to Pause; a single id is held, so two rows are
    // never marked together.
    state->copy(rowTitled(QStringLiteral("Pause")));
    EXPECT_EQ(desktop.clipboard().text(), "/spotify/pause");
    EXPECT_EQ(state->copied(), rowTitled(QStringLiteral("Pause")).id());
}

TEST_F(MappingsStateTest, AddingAnApplicationOpensItsCardWithThePresetResult) {
    VarnelSettings settings = emptySettings();
    // Occupies an address the Spotify preset wants, with an action of another application. That is
    // the one skipped in the feedback below.
    settings.mappings = {standard(QStringLiteral("/spotify/play"), Action::keynoteNext)};
    ApplicationWorkspace workspace;
    workspace.remove(spotifyID);
    settings.setWorkspace(workspace);
    start(settings);
    // Starts from the flat layout with the picker open, so the test can see addApp() close the
    // picker and return to the cards.
    state->chooseLayout(false);
    state->showApps(true);
    const AutomationApp spotify{QUrl::fromLocalFile("/apps/Spotify.app"), QStringLiteral("Spotify"), spotifyID, {}};

    state->addApp(spotify, WorkspacePreset::all().at(0));
    EXPECT_FALSE(state->isShowingApps());
    EXPECT_TRUE(state->isGrouped());
    EXPECT_EQ(state->scope(), MappingScope::application(spotifyID));
    EXPECT_EQ(state->presetFeedback(),
              "1 standard presets added. 1 skipped because an address is in use or the mapping limit was reached.");
    // Adding an application that had been removed takes it off the hidden list; otherwise its card
    // would be open here but missing from the grid.
    EXPECT_FALSE(model->settings().workspace().hidden.contains(spotifyID));

    // A failing save reaches the picker and changes nothing here.
    state->showApps(true);
    desktop.keyValueStore().setWriteFailure(QStringLiteral("The disk is full."));
    const AutomationApp other{QUrl::fromLocalFile("/apps/Other.app"), QStringLiteral("Other"), "org.example", {}};
    // The error is thrown to the caller instead of going to the page's error line. The save must
    // therefore come before any change to the picker or the scope, as the next two checks require.
    EXPECT_THROW(state->addApp(other, std::nullopt), InvalidSettings);
    EXPECT_TRUE(state->isShowingApps());
    EXPECT_EQ(state->scope(), MappingScope::application(spotifyID));
}

TEST_F(MappingsStateTest, RemovingACardKeepsItsMappingsSwitchedOnInTheFlatList) {
    VarnelSettings settings = showDocument();
    start(settings);
    // Sorted by title, the Impress card comes first; the title is asserted because everything
    // below depends on having the right card.
    const auto keynote = state->cards().at(0);
    ASSERT_EQ(keynote.title, "LibreOffice Impress");
    // As with deleting, the first call names the card and the second, without an argument, carries
    // out the removal.
    state->askRemoveApp(keynote);
    state->confirmRemoveApp();
    EXPECT_FALSE(cardTitles().contains("LibreOffice Impress"));
    EXPECT_TRUE(rowTitled(QStringLiteral("Stop")).requestedEnabled());
    state->chooseLayout(false);
    // All six rows are still there: removing the card hides the application and deletes none of
    // its mappings.
    EXPECT_EQ(state->filtered().size(), 6);
}

TEST_F(MappingsStateTest, TheHeaderCountsAndTheEmptyStatesFollowTheOpenScope) {
    VarnelSettings settings = showDocument();
    settings.setSequences({sequence(QStringLiteral("Off"), QStringLiteral("/o"),
                                    {standard(QStringLiteral("/x"), Action::keynoteStart)}, false)});
    start(settings);
    EXPECT_EQ(state->sequencesCountsLine(), "1 sequence · 0 enabled");
    // The Sequences card counts sequences, as its card in the grid does.
    state->open(MappingScope::sequences());
    EXPECT_EQ(state->scopeCountsLine(), "1 sequence · 0 enabled");
    state->open(MappingScope::scripts());
    // Counts the switch and not the status: the script still waits for approval, yet it is
    // switched on and so counts as enabled.
    EXPECT_EQ(state->scopeCountsLine(), "1 mapping · 1 enabled");
    EXPECT_FALSE(state->showsLayoutPicker());
    state->open(MappingScope::general());
    // No row of this document belongs to General Actions, so the open card has nothing to list.
    EXPECT_EQ(state->mainArea(), MappingsPageState::MainArea::empty);
    // General Actions has no application behind it, so the request goes out without an identifier,
    // recorded as "(none)". The Keynote card passes its own.
    state->addMapping(state->scopeBundleID());
    state->open(MappingScope::application(keynoteID));
    state->addMapping(state->scopeBundleID());
    EXPECT_EQ(added, (QStringList{"(none)", keynoteID}));
    EXPECT_EQ(state->scopeCountsLine(), "2 mappings · 2 enabled");
    // The text depends on whether a search is set and not on the rows: this card has two, and "x"
    // even occurs in Café Next.
    EXPECT_EQ(state->emptyListText(), "No mappings yet");
    state->setQuery(QStringLiteral("x"));
    EXPECT_EQ(state->emptyListText(), "No matching mappings");
}
