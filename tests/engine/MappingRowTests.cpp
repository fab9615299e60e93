/*
 * Pins down what MappingRow reports for standard mappings, visual actions, scripts and sequences,
 * which it wraps behind one common set of getters. Small builders make one value of each kind, and
 * the tests wrap these in a row, often rebuilding it after changing the value, and compare titles,
 * states, scopes, summaries, search results and permission messages with exact expected values.
 * The fixture sets the process-wide default QLocale around each test, because number text in the
 * summaries depends on it. The tests share no other state and can run in any order.
 */
#include "Engine/MappingRow.hpp"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using Status = ProductPermissions::Status;
using Target = ProductPermissions::Target;

// The enabled and approved flags are set independently, so a script can ask to be enabled while it
// still lacks approval. The source text is fixed because the shell summary test expects it back
// verbatim.
LocalAction script(const QString& name, const QString& address, bool enabled, bool approved) {
    LocalAction action;
    action.setName(name);
    action.setAddress(address);
    action.setSource(QStringLiteral("say \"hi\""));
    if (approved)
        action.approve();
    action.setEnabled(enabled);
    return action;
}

// The stored label is an arrow, yet the summary test expects "Right", so the label is not what a
// row shows. The bundle id becomes the row's application scope. Tests that need a menu command
// start from this value and replace only its operation.
VisualAction keyboard(const QString& bundleID = QStringLiteral("com.example.app")) {
    return VisualAction(QStringLiteral("Next"), QStringLiteral("/app/next"), bundleID,
                        VisualAction::Keyboard{RecordedShortcut{124, 0, QStringLiteral("→")}});
}

// The space in the URL is deliberate: the summary must show it percent-encoded, as "a%20b".
VisualAction web() {
    return VisualAction(QStringLiteral("Site"), QStringLiteral("/web"), QString(),
                        VisualAction::Web{QUrl(QStringLiteral("https://example.com/a b"))});
}

// Mappings, visual actions, scripts and waits can be mixed in one braced list because each
// converts to SequenceStep. Everything except name and steps keeps its default, and the approval
// test relies on a sequence being enabled by default.
SequenceMapping sequenceOf(QList<SequenceStep> steps) {
    SequenceMapping sequence;
    sequence.name = QStringLiteral("Show");
    sequence.steps = std::move(steps);
    return sequence;
}

// Formats numbers as an English-speaking user sees them unless a test says otherwise.
class MappingRowTest : public ::testing::Test {
protected:
    // Runs before the test body, so a test can still switch to another locale for itself.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Keeps a locale chosen inside one test, such as the German one, from leaking into the next.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(MappingRowTest, AllRowsComeInTheFourListsOrder) {
    // One item goes into each list, so a row's index alone shows which list it came from.
    VarnelSettings settings;
    settings.mappings = {Mapping(QStringLiteral("/a"), Action::keynoteNext)};
    settings.setVisualActions({keyboard()});
    settings.setLocalActions({script(QStringLiteral("S"), QStringLiteral("/s"), false, false)});
    settings.setSequences({sequenceOf({SequenceStep::Wait{QUuid::createUuid(), 5}})});
    const auto rows = MappingRow::all(settings);
    // Must be an ASSERT: the lines below index up to 3 and would read out of range on a shorter
    // list.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].standard());
    EXPECT_TRUE(rows[1].visual());
    EXPECT_TRUE(rows[2].local());
    EXPECT_TRUE(rows[3].sequence());
    EXPECT_EQ(rows[1].id(), settings.visualActions().front().id);
}

TEST_F(MappingRowTest, StandardTitleAndEnabledState) {
    Mapping mapping(QStringLiteral("/go"), Action::keynoteNext);
    // A mapping built without a display name falls back to the title of its action.
    EXPECT_EQ(MappingRow(mapping).title(), displayTitle(Action::keynoteNext));
    EXPECT_TRUE(MappingRow(mapping).active());
    EXPECT_TRUE(MappingRow(mapping).requestedEnabled());
    // A name set explicitly to empty is kept as an empty title; the action's title does not come
    // back.
    mapping.displayName = QString();
    EXPECT_EQ(MappingRow(mapping).title(), QString());
    mapping.disabled = true;
    EXPECT_FALSE(MappingRow(mapping).active());
    EXPECT_FALSE(MappingRow(mapping).requestedEnabled());
    EXPECT_FALSE(MappingRow(mapping).awaitingApproval());
}

TEST_F(MappingRowTest, ScriptApprovalStates) {
    // Being active takes both the enabled flag and approval. Enabled without approval is the
    // waiting state; a disabled, unapproved script is simply off and asks for nothing.
    const MappingRow waiting(script(QStringLiteral("S"), QStringLiteral("/s"), true, false));
    EXPECT_FALSE(waiting.active());
    EXPECT_TRUE(waiting.requestedEnabled());
    EXPECT_TRUE(waiting.awaitingApproval());
    const MappingRow off(script(QStringLiteral("S"), QStringLiteral("/s"), false, false));
    EXPECT_FALSE(off.active());
    EXPECT_FALSE(off.awaitingApproval());
    EXPECT_TRUE(MappingRow(script(QStringLiteral("S"), QStringLiteral("/s"), true, true)).active());

    // The script inside is itself disabled, yet the sequence still waits for approval: within a
    // sequence the missing approval counts, not the step's own enabled flag.
    const MappingRow sequence(
        sequenceOf({script(QStringLiteral("S"), QStringLiteral("/show/sequence"), false, false)}));
    EXPECT_FALSE(sequence.active());
    EXPECT_TRUE(sequence.requestedEnabled());
    EXPECT_TRUE(sequence.awaitingApproval());
}

TEST_F(MappingRowTest, TargetAndScope) {
    const Mapping play(QStringLiteral("/p"), Action::spotifyPlay);
    const Mapping next(QStringLiteral("/n"), Action::keynoteNext);
    EXPECT_EQ(MappingRow(play).scope(), MappingScope::application(QStringLiteral("com.spotify.client")));
    EXPECT_EQ(MappingRow(Mapping(QStringLiteral("/x"), Action::shortcut, QStringLiteral("Lights"))).targetID(),
              QStringLiteral("com.apple.shortcuts"));
    EXPECT_EQ(MappingRow(web()).scope(), MappingScope::general());
    EXPECT_EQ(MappingRow(web()).targetID(), std::nullopt);
    EXPECT_EQ(MappingRow(keyboard()).scope(), MappingScope::application(QStringLiteral("com.example.app")));
    EXPECT_EQ(MappingRow(script(QStringLiteral("S"), QStringLiteral("/s"), false, false)).scope(),
              MappingScope::scripts());

    // A wait has no target, so it does not disturb the single app shared by the remaining steps.
    // The scope is still that of sequences, even though a target app is known.
    const MappingRow spotifyOnly(sequenceOf({play, SequenceStep::Wait{QUuid::createUuid(), 5}}));
    EXPECT_EQ(spotifyOnly.targetID(), QStringLiteral("com.spotify.client"));
    EXPECT_EQ(spotifyOnly.scope(), MappingScope::sequences());
    // Two steps with different apps leave no single target, and neither does a sequence made only
    // of waits.
    EXPECT_EQ(MappingRow(sequenceOf({play, next})).targetID(), std::nullopt);
    EXPECT_EQ(MappingRow(sequenceOf({SequenceStep::Wait{QUuid::createUuid(), 5}})).targetID(), std::nullopt);
}

TEST_F(MappingRowTest, ParameterSummaries) {
    Mapping play(QStringLiteral("/p"), Action::spotifyPlay);
    EXPECT_EQ(MappingRow(play).parameters(), QStringLiteral("Fade duration: 0 s"));
    Mapping playlist(QStringLiteral("/l"), Action::spotifyPlaylist);
    playlist.spotifyContent = QStringLiteral("spotify:playlist:abc");
    // The fade is stored in tenths of a second: 15 reads as 1.5 s, and 100 as 10 s without a
    // trailing decimal.
    playlist.fadeTenths = 15;
    EXPECT_EQ(MappingRow(playlist).parameters(), QStringLiteral("spotify:playlist:abc · Fade duration: 1.5 s"));
    playlist.fadeTenths = 100;
    EXPECT_EQ(MappingRow(playlist).parameters(), QStringLiteral("spotify:playlist:abc · Fade duration: 10 s"));

    Mapping slide(QStringLiteral("/g"), Action::keynoteGoto);
    // Without a fixed slide the number arrives with the OSC message, and the summary says so
    // instead of being empty.
    EXPECT_EQ(MappingRow(slide).parameters(), QStringLiteral("Slide number from OSC"));
    slide.fixedSlide = QStringLiteral("12");
    EXPECT_EQ(MappingRow(slide).parameters(), QStringLiteral("Fixed slide 12"));
    EXPECT_EQ(MappingRow(Mapping(QStringLiteral("/n"), Action::keynoteNext)).parameters(), std::nullopt);

    Mapping presentation(QStringLiteral("/k"), Action::keynotePresentation);
    EXPECT_EQ(MappingRow(presentation).parameters(), std::nullopt);
    // Only the file name reaches the summary; the directories are dropped.
    presentation.presentationPath = QStringLiteral("/Users/me/Show Deck.key");
    EXPECT_EQ(MappingRow(presentation).parameters(), QStringLiteral("Show Deck.key"));

    VisualAction menu = keyboard();
    menu.operation = VisualAction::Menu{{QStringLiteral("File"), QStringLiteral("Export"), QStringLiteral("PDF…")}};
    EXPECT_EQ(MappingRow(menu).actionTitle(), QStringLiteral("Menu command"));
    EXPECT_EQ(MappingRow(menu).parameters(), QStringLiteral("File → Export → PDF…"));
    // A shortcut reads as this desktop writes it, from the modifiers it sends.
    EXPECT_EQ(MappingRow(keyboard()).parameters(), QStringLiteral("Right"));
    VisualAction save = keyboard();
    // The label's symbols must come out as key names joined by plus signs, in the order Ctrl,
    // Shift, Super.
    save.operation = VisualAction::Keyboard{{1, 0x160000, QStringLiteral("⌃⇧⌘S")}};
    EXPECT_EQ(MappingRow(save).parameters(), QStringLiteral("Ctrl+Shift+Super+S"));
    EXPECT_EQ(MappingRow(web()).parameters(), QStringLiteral("https://example.com/a%20b"));

    auto shell = script(QStringLiteral("S"), QStringLiteral("/s"), false, false);
    shell.setLanguage(LocalAction::Language::shell);
    EXPECT_EQ(MappingRow(shell).actionTitle(), QStringLiteral("Shell script"));
    EXPECT_EQ(MappingRow(shell).parameters(), QStringLiteral("say \"hi\""));
}

TEST_F(MappingRowTest, TheFadeFollowsTheLocaleAndTheSlideStaysAsStored) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Mapping play(QStringLiteral("/p"), Action::spotifyPlay);
    play.fadeTenths = 15;
    EXPECT_EQ(MappingRow(play).parameters(), QStringLiteral("Fade duration: 1,5 s"));
    // The slide is stored as text and shown untouched. Formatting it as a German number would
    // insert a group separator and give "1.000".
    Mapping slide(QStringLiteral("/g"), Action::keynoteGoto, {}, QStringLiteral("1000"));
    EXPECT_EQ(MappingRow(slide).parameters(), QStringLiteral("Fixed slide 1000"));
}

TEST_F(MappingRowTest, SequenceCaptions) {
    const Mapping next(QStringLiteral("/n"), Action::keynoteNext);
    const auto wait = SequenceStep::Wait{QUuid::createUuid(), 5};
    EXPECT_EQ(MappingRow(sequenceOf({next})).actionTitle(), QStringLiteral("1 action"));
    // Waits count as steps, so this makes three, and the wait also appears by name in the summary.
    // The last "Next" is the title of the keyboard action.
    const MappingRow three(sequenceOf({next, wait, keyboard()}));
    EXPECT_EQ(three.actionTitle(), QStringLiteral("3 actions"));
    EXPECT_EQ(three.parameters(), displayTitle(Action::keynoteNext) + QStringLiteral(" → Wait → Next"));
    // Only a count of one takes the singular; an empty sequence reads as plural.
    EXPECT_EQ(MappingRow(SequenceMapping()).actionTitle(), QStringLiteral("0 actions"));
}

TEST_F(MappingRowTest, Icons) {
    // Two standard mappings expect different symbols, so for this kind the icon depends on the
    // action and not just on the kind of row.
    EXPECT_EQ(MappingRow(Mapping(QStringLiteral("/p"), Action::spotifyPause)).icon(), QStringLiteral("music.note"));
    EXPECT_EQ(MappingRow(Mapping(QStringLiteral("/k"), Action::keynoteStart)).icon(), QStringLiteral("play.rectangle"));
    EXPECT_EQ(MappingRow(web()).icon(), QStringLiteral("macwindow"));
    EXPECT_EQ(MappingRow(script(QStringLiteral("S"), QStringLiteral("/s"), false, false)).icon(),
              QStringLiteral("terminal"));
    EXPECT_EQ(MappingRow(SequenceMapping()).icon(), QStringLiteral("list.number"));
}

// The name becomes the suffix of the generated test's name, so it must be unique and limited to
// letters, digits and underscores, as GoogleTest requires.
struct SearchCase {
    const char* name;
    const char* query;
    bool matches;
};

// Deriving from the fixture keeps the English locale in force for the parameterised cases too.
class MappingRowSearch : public MappingRowTest, public ::testing::WithParamInterface<SearchCase> {};

// A mapping titled "Café Crème" (with a precomposed é and a decomposed è) on Spotify play, in the app "Spotify".
TEST_P(MappingRowSearch, IgnoresCaseAndDiacritics) {
    Mapping mapping(QStringLiteral("/bar/ouverture"), Action::spotifyPlay);
    mapping.displayName = QStringLiteral("Caf\u00E9 Cre\u0300me");
    EXPECT_EQ(MappingRow(mapping).matches(QString::fromUtf8(GetParam().query), QStringLiteral("Spotify")),
              GetParam().matches);
}

// The query is split at whitespace, including no-break and ideographic spaces, and every token
// must be found in some field. "ouverture spot PLAY" can take its first token from the address and
// its second from the app name. A query without tokens matches everything. "cafe keynote" fails on
// its second token, and "creme/bar" fails because one token may not run from the name into the
// address.
INSTANTIATE_TEST_SUITE_P(Queries, MappingRowSearch,
                         ::testing::Values(SearchCase{"Empty", "", true}, SearchCase{"OnlySpace", " \t\n ", true},
                                           SearchCase{"PlainLetters", "cafe creme", true},
                                           SearchCase{"UpperAccented", "CAFÉ", true},
                                           SearchCase{"OtherAccent", "crême", true},
                                           SearchCase{"AnyOrderAnyField", "ouverture spot PLAY", true},
                                           SearchCase{"NoBreakSpaceSeparates", "cafe\u00A0creme", true},
                                           SearchCase{"IdeographicSpaceSeparates", "spot\u3000play", true},
                                           SearchCase{"AppNameOnly", "Spot", true},
                                           SearchCase{"Parameters", "fade", true},
                                           SearchCase{"OneTokenMissing", "cafe keynote", false},
                                           SearchCase{"NoSpanningFields", "creme/bar", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MappingRowTest, PermissionIssues) {
    const Mapping next(QStringLiteral("/n"), Action::keynoteNext);
    const Mapping play(QStringLiteral("/p"), Action::spotifyPlay);
    const Mapping shortcut(QStringLiteral("/x"), Action::shortcut, QStringLiteral("Lights"));
    const QString automation = QStringLiteral("Automation approval required");

    // With no status recorded for the target, no issue is reported.
    EXPECT_EQ(MappingRow(next).permissionIssue(true, {}), std::nullopt);
    // Only a denied or still needed approval is worth a message. The states listed here, including
    // a failed or unfinished check, stay silent.
    for (const auto& fine :
         {Status::appNotRunning(), Status::timedOut(), Status::checking(), Status::allowed(), Status::unavailable(-1)})
        EXPECT_EQ(MappingRow(next).permissionIssue(true, {{Target::keynote, fine}}), std::nullopt);
    EXPECT_EQ(MappingRow(next).permissionIssue(true, {{Target::keynote, Status::needsApproval()}}), automation);
    // A refusal for another app does not concern this row.
    EXPECT_EQ(MappingRow(next).permissionIssue(true, {{Target::spotify, Status::denied()}}), std::nullopt);
    EXPECT_EQ(MappingRow(play).permissionIssue(true, {{Target::spotify, Status::denied()}}), automation);
    EXPECT_EQ(MappingRow(shortcut).permissionIssue(false, {{Target::keynote, Status::denied()}}), std::nullopt);

    // Keys go through XTest, which asks no consent; menus need the accessibility bus.
    VisualAction menu = keyboard();
    menu.operation = VisualAction::Menu{{QStringLiteral("File"), QStringLiteral("Save")}};
    EXPECT_EQ(MappingRow(menu).permissionIssue(false, {}), QStringLiteral("Accessibility required"));
    EXPECT_EQ(MappingRow(menu).permissionIssue(true, {}), std::nullopt);
    EXPECT_EQ(MappingRow(keyboard()).permissionIssue(false, {}), std::nullopt);
    EXPECT_EQ(MappingRow(web()).permissionIssue(false, {}), std::nullopt);

    // With both problems present the automation message is the one returned. Once no refusal is
    // recorded, the menu step's need for accessibility shows through, and the wait and keyboard
    // steps add nothing.
    const MappingRow sequence(sequenceOf({SequenceStep::Wait{QUuid::createUuid(), 5}, next, keyboard(), menu}));
    EXPECT_EQ(sequence.permissionIssue(false, {{Target::keynote, Status::denied()}}), automation);
    EXPECT_EQ(sequence.permissionIssue(false, {}), QStringLiteral("Accessibility required"));
    EXPECT_EQ(sequence.permissionIssue(true, {}), std::nullopt);
}

TEST_F(MappingRowTest, StepsAndDrafts) {
    // A wait is not a mapping, so it yields no row.
    EXPECT_FALSE(MappingRow::fromStep(SequenceStep::Wait{QUuid::createUuid(), 5}));
    const auto scriptRow = MappingRow::fromStep(script(QStringLiteral("S"), QStringLiteral("/s"), false, false));
    ASSERT_TRUE(scriptRow);
    EXPECT_TRUE(scriptRow->local());

    const auto sequence = sequenceOf({Mapping(QStringLiteral("/n"), Action::keynoteNext)});
    // A sequence cannot become a step of another one, and its draft is the sequence itself,
    // unchanged.
    EXPECT_EQ(MappingRow(sequence).step(), std::nullopt);
    EXPECT_EQ(MappingRow(sequence).sequenceDraft(), sequence);

    Mapping mapping(QStringLiteral("/go"), Action::keynoteNext);
    mapping.displayName = QStringLiteral("Go");
    mapping.disabled = true;
    // Drafting from a single mapping carries over its id, name and address and inverts disabled
    // into enabled. The mapping becomes the only step and is kept whole, its own disabled flag
    // included.
    const auto draft = MappingRow(mapping).sequenceDraft();
    EXPECT_EQ(draft.id, mapping.id);
    EXPECT_EQ(draft.name, QStringLiteral("Go"));
    EXPECT_EQ(draft.address, QStringLiteral("/go"));
    EXPECT_FALSE(draft.enabled);
    ASSERT_EQ(draft.steps.size(), 1);
    EXPECT_EQ(draft.steps.front(), SequenceStep(mapping));
}

} // namespace
