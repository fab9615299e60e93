/*
 * Drives a step builder the way its page would and checks what it reports, suggests, loads, tests
 * and saves. A typical test opens a builder, picks an application and an outcome, feeds it input,
 * then reads its messages or calls run: run(true) tests the step and run(false) saves it, with
 * saved entries arriving in the fixture's saved list. Inputs, services, settings and fakes are set
 * before the builder that needs them is opened. Script runs and menu readings finish on later
 * turns of the main thread, so tests drain it or wait for a condition before judging those
 * results. Four parameter tables cover validation, fade rounding, guided entries and menu
 * readings.
 */
#include "state/BuilderFixture.hpp"

#include "VarnelCore/Text.hpp"
#include "support/CaseName.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

namespace {

using Kind = Outcome::Kind;

AutomationApp defaultApp() {
    return GuidedBuilderState::generic();
}

// ---- Validation: one row per check, in the order the checks run.

struct ValidationCase {
    // Serves twice: caseName turns it into the test's name, and PrintTo shows it when a row fails.
    const char* label;
    AutomationApp app;
    Outcome choice;
    // Runs after the step has been named, so a row may replace that name. An empty function is
    // skipped.
    std::function<void(GuidedBuilderState&)> arrange;
    // The exact sentence of the first check that fails, or nullopt when the step must be ready to
    // run.
    std::optional<QString> expected;
};

// GoogleTest finds this by argument lookup. Without it a failure would describe the parameter by
// its raw bytes, which says nothing about the row.
void PrintTo(const ValidationCase& c, std::ostream* out) {
    *out << c.label;
}

class BuilderValidation : public BuilderTest, public ::testing::WithParamInterface<ValidationCase> {};

// The message and canRun are checked together because they must agree: a step can run exactly when
// there is no sentence to show.
TEST_P(BuilderValidation, ReportsTheFirstFailingCheck) {
    const auto& c = GetParam();
    openBuilder();
    pick(c.app, c.choice);
    drainMainThread();
    // Gives the step a valid name before the row's own change, so rows about links, slides or
    // files are not judged on a name, while the name rows can still overwrite it.
    builder->editName(QStringLiteral("Step"));
    if (c.arrange)
        c.arrange(*builder);
    EXPECT_EQ(builder->validationMessage(), c.expected);
    EXPECT_EQ(builder->canRun(), !c.expected.has_value());
}

// For rows whose missing input is itself the case: the choice is made and nothing is filled in.
const auto nothing = [](GuidedBuilderState&) {};
// Lets the name limit be tested in bytes instead of characters: repeated 64 times it is 64 letters
// but 128 bytes, exactly the limit, and passes.
const QString two = QStringLiteral("é"); // two UTF-8 bytes

// Neighbouring rows fix limits and order. A fade of 10 passes and 10.1 fails. A fade of -1 on a
// track without a link must give the fade sentence, which shows that the fade is checked first.
// For names, 127 letters and two trailing spaces make 129 bytes and fail, although the trimmed
// name would have only 127: length counts the spaces, while a name of nothing but white space is
// refused as blank.
INSTANTIATE_TEST_SUITE_P(
    Checks, BuilderValidation,
    ::testing::Values(
        ValidationCase{"open needs only a name and address", editorApp, Outcome::of(Kind::open), nothing, std::nullopt},
        ValidationCase{"fade 10 passes", spotifyApp, Outcome::builtIn(Action::spotifyPlay),
                       [](GuidedBuilderState& b) { b.setFade(10); }, std::nullopt},
        ValidationCase{"fade above 10", spotifyApp, Outcome::builtIn(Action::spotifyPlay),
                       [](GuidedBuilderState& b) { b.setFade(10.1); },
                       QStringLiteral("Enter a fade duration from 0 to 10 seconds.")},
        ValidationCase{"fade not a number", spotifyApp, Outcome::builtIn(Action::spotifyPause),
                       [](GuidedBuilderState& b) { b.setFade(std::nan("")); },
                       QStringLiteral("Enter a fade duration from 0 to 10 seconds.")},
        ValidationCase{"fade is checked before the link", spotifyApp, Outcome::builtIn(Action::spotifyTrack),
                       [](GuidedBuilderState& b) { b.setFade(-1); },
                       QStringLiteral("Enter a fade duration from 0 to 10 seconds.")},
        ValidationCase{"track link", spotifyApp, Outcome::builtIn(Action::spotifyTrack), nothing,
                       QStringLiteral("Enter a Spotify track link or URI.")},
        ValidationCase{"playlist link", spotifyApp, Outcome::builtIn(Action::spotifyPlaylist),
                       [](GuidedBuilderState& b) { b.setSpotifyContent("spotify:track:4uLU6hMCjMI75M1A2tKUQC"); },
                       QStringLiteral("Enter a Spotify playlist link or URI.")},
        ValidationCase{"fixed slide zero", keynoteApp, Outcome::builtIn(Action::keynoteGoto),
                       [](GuidedBuilderState& b) {
                           // The slide text is checked only when the number is fixed; with this
                           // switch left off, even "abc" passes, as the OSC row below shows.
                           b.setFixedSlide(true);
                           b.setSlide("0");
                       },
                       QStringLiteral("Enter a positive fixed slide number.")},
        ValidationCase{"fixed slide with spaces", keynoteApp, Outcome::builtIn(Action::keynoteGoto),
                       [](GuidedBuilderState& b) {
                           b.setFixedSlide(true);
                           // Spaces around the number are tolerated, so the text must not be
                           // refused merely because it holds something besides digits.
                           b.setSlide(" 7 ");
                       },
                       std::nullopt},
        ValidationCase{"OSC slide takes any text", keynoteApp, Outcome::builtIn(Action::keynoteGoto),
                       [](GuidedBuilderState& b) { b.setSlide("abc"); }, std::nullopt},
        ValidationCase{"presentation", keynoteApp, Outcome::builtIn(Action::keynotePresentation), nothing,
                       QStringLiteral("Choose a local presentation (.odp, .pptx, .ppt or .key).")},
        ValidationCase{"command missing", editorApp, Outcome::native("Gone1234"), nothing,
                       QStringLiteral("Choose an available app command.")},
        ValidationCase{"command value missing: the generator's sentence", editorApp, Outcome::native("PhEdExpt"),
                       nothing, QStringLiteral("Enter Direct argument.")},
        ValidationCase{"keyboard", editorApp, Outcome::of(Kind::keyboard), nothing,
                       QStringLiteral("Record a keyboard shortcut.")},
        ValidationCase{"menu", editorApp, Outcome::of(Kind::menu), nothing, QStringLiteral("Choose a menu item.")},
        ValidationCase{"file", editorApp, Outcome::of(Kind::file), nothing, QStringLiteral("Choose a file.")},
        ValidationCase{"web", editorApp, Outcome::of(Kind::url), nothing,
                       QStringLiteral("Enter a valid HTTP or HTTPS address.")},
        ValidationCase{"bare host passes", editorApp, Outcome::of(Kind::url),
                       [](GuidedBuilderState& b) { b.setWebsite("example.com"); }, std::nullopt},
        ValidationCase{"Apple Shortcut", defaultApp(), Outcome::of(Kind::shortcut),
                       [](GuidedBuilderState& b) { b.setShortcutName("   "); },
                       QStringLiteral("Enter a shortcut name.")},
        ValidationCase{"blank name", editorApp, Outcome::of(Kind::open),
                       [](GuidedBuilderState& b) { b.editName(" \n "); },
                       QStringLiteral("Enter a mapping name of up to 128 UTF-8 bytes.")},
        ValidationCase{"128 bytes pass", editorApp, Outcome::of(Kind::open),
                       [](GuidedBuilderState& b) { b.editName(two.repeated(64)); }, std::nullopt},
        ValidationCase{"130 bytes untrimmed fail", editorApp, Outcome::of(Kind::open),
                       [](GuidedBuilderState& b) { b.editName(QString(127, 'n') + "  "); },
                       QStringLiteral("Enter a mapping name of up to 128 UTF-8 bytes.")},
        ValidationCase{"address", editorApp, Outcome::of(Kind::open), nothing, std::nullopt}),
    [](const auto& info) { return caseName(QString::fromUtf8(info.param.label)); });

// Opening an application asks for no input besides name and address, and the name is filled in, so
// the address is all that is left to report.
TEST_F(BuilderTest, AddressWithoutSlashDisablesTestAndSave) {
    auto in = inputs();
    in.stepAddress = QStringLiteral("show step");
    openBuilder(std::move(in));
    pick(editorApp, Outcome::of(Kind::open));
    builder->editName(QStringLiteral("Step"));
    EXPECT_EQ(builder->validationMessage(), QStringLiteral("Enter an OSC address beginning with /."));
}

TEST_F(BuilderTest, ADisabledMenuItemFromTheLastReadingIsReported) {
    // Must be on before the reading starts; without it discoverMenus only leaves a message and
    // never asks the menu service.
    desktop.accessibility().setEnabled(true);
    services.menus = [](const QString&, bool) {
        // The false inside the choice marks the item as disabled; the false after the list says
        // that the reading was complete.
        return MenuAutomation::Discovery{{MenuAutomation::Choice{{"File", "Save"}, false, std::nullopt}}, false};
    };
    openBuilder();
    pick(editorApp, Outcome::of(Kind::menu));
    builder->chooseMenuPath({"File", "Save"});
    // Before a reading there is no list to compare with, so a chosen path is accepted as it is.
    // The same path turns into an issue once the reading shows it disabled.
    EXPECT_EQ(builder->parameterIssue(), std::nullopt) << "nothing read yet";
    builder->discoverMenus(editorApp, false);
    // The reading ends on a later turn, so the issue may only be checked once loading is over.
    ASSERT_TRUE(waitUntil([this] { return !builder->menuLoading(); }));
    EXPECT_EQ(builder->parameterIssue(), QStringLiteral("The selected command is currently unavailable."));
}

// ---- Suggestions.

TEST_F(BuilderTest, SuggestionTitlesTheStepAndAsksTheHostForTheAddress) {
    auto in = inputs();
    // Stands in for the host that has the last word on addresses. It records the base the builder
    // proposes and marks its answer with "-host", so the test can tell the proposal from the
    // address finally used.
    in.suggestStepAddress = [this](const QString& base) {
        hostBases.append(base);
        return base + QStringLiteral("-host");
    };
    openBuilder(std::move(in));
    pick(keynoteApp, Outcome::builtIn(Action::keynoteNext));
    EXPECT_EQ(builder->name(), QStringLiteral("Impress Next")) << "the label already names the application";
    EXPECT_EQ(builder->address(), QStringLiteral("/keynote/next-host"));
    pick(editorApp, Outcome::native(exportCommand().id));
    // Here the command's label lacks the application, so the title joins both; the Impress label
    // above already names its own and gets no prefix.
    EXPECT_EQ(builder->name(), QStringLiteral("Photo Editor · Export"));
    EXPECT_EQ(hostBases.last(), QStringLiteral("/photo-editor/export"));
    builder->editName(QStringLiteral("Mine"));
    // Typing a name stops further name suggestions but not address suggestions: the new choice
    // leaves "Mine" alone and still brings its own address.
    builder->select(Outcome::of(Kind::open), editorApp);
    EXPECT_EQ(builder->name(), QStringLiteral("Mine"));
    EXPECT_EQ(builder->address(), QStringLiteral("/photo-editor/open-host"));
}

TEST_F(BuilderTest, SuggestedNameIsCutTo120BytesOnWholeCharacters) {
    openBuilder();
    pick(editorApp, Outcome::of(Kind::shortcut));
    // "Photo Editor · Run " is 20 bytes; 55 two-byte letters bring the title to 130.
    builder->setShortcutName(QStringLiteral("é").repeated(55));
    // Cutting 130 bytes at 120 leaves the 20-byte start and 50 of the 55 letters, 20 + 100. The
    // lower bound of 119 allows for at most one byte lost to keep a two-byte letter whole, so a
    // cut that drops more than it must would fail.
    EXPECT_LE(Text::utf8Length(builder->name()), 120);
    EXPECT_GE(Text::utf8Length(builder->name()), 119);
    EXPECT_TRUE(builder->name().endsWith(QStringLiteral("é")));
    EXPECT_EQ(builder->address(), QStringLiteral("/show/step")) << "the model's suggestion waits for no address";
}

TEST_F(BuilderTest, InputsThatProposeANameDoSo) {
    openBuilder();
    pick(editorApp, Outcome::of(Kind::keyboard));
    builder->recordShortcut(RecordedShortcut{1, 0x120000, QStringLiteral("⇧⌘S")});
    // The recorded label uses Apple's key signs, while the suggested name spells the keys out in
    // words.
    EXPECT_EQ(builder->name(), QStringLiteral("Photo Editor · Shortcut Shift+Super+S"));
    // The name has not been typed by hand in this test, so a new choice and its input may replace
    // the suggestion again.
    builder->select(Outcome::of(Kind::file), editorApp);
    builder->chooseFile(QUrl::fromLocalFile(QStringLiteral("/tmp/show notes.pdf")));
    // A file keeps its extension in the title, whereas the presentation below is named without it:
    // "Opening.key" becomes "Opening".
    EXPECT_EQ(builder->name(), QStringLiteral("Photo Editor · Open show notes.pdf"));
    pick(keynoteApp, Outcome::builtIn(Action::keynotePresentation));
    builder->choosePresentation(QUrl::fromLocalFile(QStringLiteral("/tmp/Opening.key")), std::nullopt);
    EXPECT_EQ(builder->name(), QStringLiteral("Keynote · Start Opening"));
}

// A choice whose fields wait for their first input says nothing yet; Test and Save wait all the same. The first input
// of that choice brings its issue to the page, a new choice waits again.
TEST_F(BuilderTest, AParameterIssueIsShownOnlyOnceItsChoiceHadAnInput) {
    openBuilder();
    // The web address comes last on purpose: the lines after the loop go on with the choice it
    // leaves behind.
    for (const Kind kind : {Kind::keyboard, Kind::file, Kind::url}) {
        pick(editorApp, Outcome::of(kind));
        // Two views of one problem: parameterIssue reports it from the start and keeps canRun
        // false, while shownParameterIssue holds it back until the user has entered something.
        EXPECT_TRUE(builder->parameterIssue().has_value()) << int(kind);
        EXPECT_EQ(builder->shownParameterIssue(), std::nullopt) << int(kind);
        EXPECT_FALSE(builder->canRun()) << int(kind);
    }
    builder->setWebsite(QStringLiteral("ftp://example.org"));
    EXPECT_EQ(builder->shownParameterIssue(), QStringLiteral("Enter a valid HTTP or HTTPS address."));
    builder->setWebsite(QStringLiteral("https://example.org"));
    EXPECT_EQ(builder->shownParameterIssue(), std::nullopt);
    // Clearing the field counts as input too. The choice has been touched, so the empty address is
    // reported and does not return to the silent state of a fresh choice.
    builder->setWebsite(QString());
    EXPECT_EQ(builder->shownParameterIssue(), QStringLiteral("Enter a valid HTTP or HTTPS address."));
    pick(editorApp, Outcome::of(Kind::file));
    EXPECT_EQ(builder->shownParameterIssue(), std::nullopt);
}

// The chooser opens by the file already chosen, each of the two for its own kind, and in Home when there is none
// or its folder is gone; never in the folder the program was started in.
TEST_F(BuilderTest, TheFileChooserOpensByTheChosenFileElseInHome) {
    // A real folder, because the chooser goes by whether the folder exists. It is removed when the
    // test ends.
    QTemporaryDir shows;
    ASSERT_TRUE(shows.isValid());
    const QString home = QDir::homePath();
    openBuilder();
    pick(editorApp, Outcome::of(Kind::file));
    EXPECT_EQ(builder->chooserFolder(false), home);
    EXPECT_EQ(builder->chooserFolder(true), home);

    // The file itself is never created; it is enough that its folder exists.
    builder->chooseFile(QUrl::fromLocalFile(shows.filePath(QStringLiteral("notes.pdf"))));
    EXPECT_EQ(builder->chooserFolder(false), QDir(shows.path()).absolutePath());
    EXPECT_EQ(builder->chooserFolder(true), home) << "the presentation has its own";

    // The subfolder "gone" was never made, so this path has no folder to open in and Home takes
    // over.
    builder->chooseFile(QUrl::fromLocalFile(shows.filePath(QStringLiteral("gone/notes.pdf"))));
    EXPECT_EQ(builder->chooserFolder(false), home);
    // A web address has no local folder, which must lead to Home and not to some path derived from
    // its text.
    builder->chooseFile(QUrl(QStringLiteral("https://example.org/notes.pdf")));
    EXPECT_EQ(builder->chooserFolder(false), home);
}

// ---- Loading stored steps.

TEST_F(BuilderTest, LoadsAStoredSpotifyTrack) {
    // The stored address differs from the step's on purpose, so the last check can tell which of
    // the two the builder took.
    Mapping mapping(QStringLiteral("/spotify/track"), Action::spotifyTrack);
    // Fades are stored as whole tenths of a second and shown in seconds: 25 becomes 2.5.
    mapping.fadeTenths = 25;
    mapping.spotifyContent = QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC");
    mapping.displayName = QStringLiteral("Walk-in");
    openBuilder(inputs(MappingRow(mapping)));
    EXPECT_EQ(builder->app()->name, QStringLiteral("Spotify"));
    EXPECT_FALSE(builder->browsing());
    EXPECT_EQ(builder->outcome(), Outcome::builtIn(Action::spotifyTrack));
    EXPECT_DOUBLE_EQ(builder->fade(), 2.5);
    EXPECT_EQ(builder->spotifyContent(), *mapping.spotifyContent);
    EXPECT_EQ(builder->name(), QStringLiteral("Walk-in"));
    // Keeping the stored ID means that a later save is still the same entry and not a new one.
    EXPECT_EQ(builder->mappingID(), mapping.id);
    EXPECT_EQ(builder->address(), QStringLiteral("/show/step")) << "the step's address wins";
}

// Linux has no Apple Shortcuts: none is offered for a new step, but a stored one still opens, shows its choice and
// saves as it was.
TEST_F(BuilderTest, AStoredAppleShortcutStepStillLoadsAndSavesButIsNeverOfferedAnew) {
    // The new step and the stored one are compared in one test: the first builder must not offer
    // the shortcut, the second must, because its own entry already uses it.
    openBuilder();
    pick(spotifyApp, Outcome::builtIn(Action::spotifyPlay));
    EXPECT_FALSE(builder->offeredChoices(spotifyApp).contains(Outcome::of(Kind::shortcut)));

    Mapping stored(QStringLiteral("/lights"), Action::shortcut);
    stored.shortcut = QStringLiteral("House Lights");
    openBuilder(inputs(MappingRow(stored)));
    EXPECT_EQ(builder->outcome(), Outcome::of(Kind::shortcut));
    ASSERT_TRUE(builder->app());
    // The extra choice is added at the end of the list, behind the ones offered for this
    // application.
    EXPECT_EQ(builder->offeredChoices(*builder->app()).last(), Outcome::of(Kind::shortcut));
    EXPECT_EQ(builder->shortcutName(), QStringLiteral("House Lights"));
    // Saves without touching a field, so whatever arrives in saved comes from loading alone.
    builder->run(false);
    ASSERT_EQ(saved.size(), 1);
    ASSERT_TRUE(saved.front().standard());
    EXPECT_EQ(saved.front().standard()->action, Action::shortcut);
    EXPECT_EQ(saved.front().standard()->shortcut, QStringLiteral("House Lights"));
}

TEST_F(BuilderTest, LoadsAGoToSlideWithAndWithoutItsFixedNumber) {
    // No fixed number is stored here, so the field starts at "1" as a mere default and the switch
    // stays off.
    Mapping osc(QStringLiteral("/k/goto"), Action::keynoteGoto);
    openBuilder(inputs(MappingRow(osc)));
    EXPECT_EQ(builder->slide(), QStringLiteral("1"));
    EXPECT_FALSE(builder->fixedSlide());
    // A stored number does two things at once: it fills the field and turns the fixed switch on.
    Mapping fixed(QStringLiteral("/k/goto"), Action::keynoteGoto, {}, QStringLiteral("4"));
    openBuilder(inputs(MappingRow(fixed)));
    EXPECT_EQ(builder->slide(), QStringLiteral("4"));
    EXPECT_TRUE(builder->fixedSlide());
}

TEST_F(BuilderTest, LoadsAStepOfAnUninstalledApplicationOnAPlaceholder) {
    // No installed application has this ID. The builder must make one up from the ID alone, or the
    // stored step could not be opened.
    VisualAction action(QStringLiteral("Go"), QStringLiteral("/x"), QStringLiteral("org.gone"),
                        VisualAction::Web{QUrl(QStringLiteral("https://example.com/a"))});
    openBuilder(inputs(MappingRow(action)));
    ASSERT_TRUE(builder->app());
    EXPECT_EQ(builder->app()->name, QStringLiteral("org.gone"));
    // The placeholder's path is built from the ID under /Unavailable, and its name is the bare ID
    // for want of a better one.
    EXPECT_EQ(builder->app()->url, QUrl::fromLocalFile(QStringLiteral("/Unavailable/org.gone.app")));
    EXPECT_EQ(builder->apps().size(), 4);
    EXPECT_EQ(builder->outcome(), Outcome::of(Kind::url));
    EXPECT_EQ(builder->website(), QStringLiteral("https://example.com/a"));
    builder->run(false);
    ASSERT_EQ(saved.size(), 1);
    // Saving from the placeholder must return the original application ID and entry ID, so that
    // opening and saving on a machine without the application does not change where the step
    // belongs.
    EXPECT_EQ(saved[0].visual()->bundleID, QStringLiteral("org.gone"));
    EXPECT_EQ(saved[0].id(), action.id);
}

TEST_F(BuilderTest, PreselectsThePreferredApplicationOrResolvesIt) {
    auto in = inputs();
    in.preferredBundleID = QStringLiteral("org.resolved");
    // This application is not in the installed list and can only be found by asking for its ID.
    // The services are made again afterwards, so the builder gets a set made with it in place.
    services.resolvable.insert(QStringLiteral("org.resolved"), installedApp("Resolved", "org.resolved"));
    in.services = services.make();
    openBuilder(std::move(in));
    ASSERT_TRUE(builder->app());
    EXPECT_EQ(builder->app()->name, QStringLiteral("Resolved"));
    EXPECT_FALSE(builder->browsing());
    // Only the application is preselected. The outcome stays empty, since the user has still to
    // choose what the step does.
    EXPECT_EQ(builder->outcome(), Outcome());
}

// Add Mapping on the card of an application this machine lacks starts with that application all the same, under the
// card's name, offering its own actions.
TEST_F(BuilderTest, PreselectsAPreferredApplicationThatIsNotInstalled) {
    // Leaves just the editor installed, so neither of the two applications tried below can come
    // from the installed list.
    services.installed = {editorApp};
    // Only the first application is put in the workspace, so the second has to get its name
    // without a workspace entry. The settings are stored before makeModel is called.
    store([] {
        VarnelSettings settings;
        ApplicationWorkspace workspace;
        workspace.include(QStringLiteral("org.nowhere"), QStringLiteral("Nowhere Player"));
        settings.setWorkspace(workspace);
        return settings;
    }());
    makeModel();
    for (const auto& [bundleID, name] : {std::pair{QStringLiteral("org.nowhere"), QStringLiteral("Nowhere Player")},
                                         std::pair{spotifyApp.bundleID, QStringLiteral("Spotify")}}) {
        auto in = inputs();
        in.preferredBundleID = bundleID;
        openBuilder(std::move(in));
        ASSERT_TRUE(builder->app()) << bundleID.toStdString();
        EXPECT_EQ(builder->app()->bundleID, bundleID);
        EXPECT_EQ(builder->app()->name, name);
        EXPECT_FALSE(builder->browsing());
        EXPECT_TRUE(builder->apps().contains(*builder->app()));
    }
    // Relies on the loop ending with Spotify: the builder is still on it, and its own actions must
    // be offered although it is not installed.
    EXPECT_TRUE(builder->offeredChoices(*builder->app()).contains(Outcome::builtIn(Action::spotifyPlay)));
}

// ---- Assembling entries.

TEST_F(BuilderTest, BuiltInEntryCarriesEveryField) {
    openBuilder();
    pick(spotifyApp, Outcome::builtIn(Action::spotifyTrack));
    // The share link is stored in its short form: the track ID is kept, the host and the "si"
    // query are dropped, and the result is a spotify:track: URI.
    builder->setSpotifyContent(QStringLiteral("https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC?si=x"));
    // 2.25 seconds is 22.5 tenths, and the half rounds up to the 23 checked below.
    builder->setFade(2.25);
    builder->run(false);
    ASSERT_EQ(saved.size(), 1);
    const Mapping* mapping = saved[0].standard();
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->id, builder->mappingID());
    EXPECT_EQ(mapping->address, QStringLiteral("/show/step"));
    EXPECT_EQ(mapping->fadeTenths, 23);
    EXPECT_EQ(mapping->spotifyContent, QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC"));
    EXPECT_EQ(mapping->displayName, builder->name());
    EXPECT_FALSE(mapping->disabled);
    EXPECT_TRUE(builder->feedback().isEmpty());
}

// One fade as typed in seconds and the whole tenths the entry must hold.
struct FadeCase {
    double seconds;
    qint64 tenths;
};

class FadeRounding : public BuilderTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeRounding, HalvesRoundAwayFromZero) {
    openBuilder();
    pick(keynoteApp, Outcome::builtIn(Action::keynoteNext));
    builder->setFade(GetParam().seconds);
    EXPECT_EQ(builder->standardEntry()->fadeTenths, GetParam().tenths);
}

INSTANTIATE_TEST_SUITE_P(Tenths, FadeRounding,
                         ::testing::Values(FadeCase{2.25, 23}, FadeCase{0.05, 1}, FadeCase{0.04, 0},
                                           FadeCase{9.95, 100}, FadeCase{0, 0}),
                         [](const auto& info) { return "Seconds" + caseName(QString::number(info.param.seconds)); });

TEST_F(BuilderTest, GoToSlideStoresAFixedNumberOnlyWhenFixed) {
    openBuilder();
    pick(keynoteApp, Outcome::builtIn(Action::keynoteGoto));
    builder->setSlide(QStringLiteral("12"));
    // With the switch off the typed "12" stays in the builder and is left out of the entry, so the
    // entry does not pin a slide. Turning the switch on is enough to store it, without typing it
    // again.
    EXPECT_FALSE(builder->standardEntry()->fixedSlide);
    builder->setFixedSlide(true);
    EXPECT_EQ(builder->standardEntry()->fixedSlide, QStringLiteral("12"));
}

TEST_F(BuilderTest, AppleShortcutEntryIsRunShortcutWithoutFade) {
    openBuilder();
    pick(defaultApp(), Outcome::of(Kind::shortcut));
    builder->setShortcutName(QStringLiteral("Lights"));
    const auto mapping = builder->standardEntry();
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->action, Action::shortcut);
    EXPECT_EQ(mapping->shortcut, QStringLiteral("Lights"));
    // No fade at all, which is not the same as a fade of zero: a built-in step with a fade of 0
    // stores 0 tenths, this one leaves the field empty.
    EXPECT_FALSE(mapping->fadeTenths);
}

struct VisualCase {
    const char* label;
    AutomationApp app;
    Outcome choice;
    // Supplies the input the choice needs; nullptr for a choice that needs none, such as opening
    // the application.
    std::function<void(GuidedBuilderState&)> arrange;
    // Compared as a whole, so both the kind of operation and the data inside it have to match.
    VisualAction::Operation expected;
};

void PrintTo(const VisualCase& c, std::ostream* out) {
    *out << c.label;
}

class GuidedEntry : public BuilderTest, public ::testing::WithParamInterface<VisualCase> {};

// No name is typed, so the save depends on the suggested one, and the entry must carry exactly
// what the builder shows. A row whose input failed validation would save nothing and stop at the
// size check, before saved is indexed.
TEST_P(GuidedEntry, IsBuiltFromTheChoiceAndItsInput) {
    const auto& c = GetParam();
    openBuilder();
    pick(c.app, c.choice);
    if (c.arrange)
        c.arrange(*builder);
    builder->run(false);
    ASSERT_EQ(saved.size(), 1);
    const VisualAction* action = saved[0].visual();
    ASSERT_TRUE(action);
    EXPECT_EQ(action->operation, c.expected);
    EXPECT_EQ(action->bundleID, c.app.bundleID);
    EXPECT_EQ(action->id, builder->mappingID());
    EXPECT_EQ(action->name, builder->name());
}

// Kept at namespace scope so the lambda below can use it without a capture, and so the input and
// the expected entry are the same value.
const RecordedShortcut commandS{1, 0x100000, QStringLiteral("⌘S")};

INSTANTIATE_TEST_SUITE_P(
    Operations, GuidedEntry,
    ::testing::Values(VisualCase{"open", editorApp, Outcome::of(Kind::open), nullptr, VisualAction::OpenApp{}},
                      VisualCase{"keyboard", editorApp, Outcome::of(Kind::keyboard),
                                 [](GuidedBuilderState& b) { b.recordShortcut(commandS); },
                                 VisualAction::Keyboard{commandS}},
                      VisualCase{"menu", editorApp, Outcome::of(Kind::menu),
                                 [](GuidedBuilderState& b) {
                                     b.chooseMenuPath({"File", "Export"});
                                 },
                                 VisualAction::Menu{{"File", "Export"}}},
                      VisualCase{"file for the Default app", defaultApp(), Outcome::of(Kind::file),
                                 [](GuidedBuilderState& b) { b.chooseFile(QUrl::fromLocalFile("/tmp/a.txt")); },
                                 VisualAction::File{QUrl::fromLocalFile("/tmp/a.txt")}},
                      VisualCase{"bare host gets https", editorApp, Outcome::of(Kind::url),
                                 [](GuidedBuilderState& b) { b.setWebsite("example.com/path"); },
                                 VisualAction::Web{QUrl("https://example.com/path")}}),
    [](const auto& info) { return caseName(QString::fromUtf8(info.param.label)); });

// ---- Generated scripts and their approval.

class GeneratedScript : public BuilderTest {
protected:
    // The base class comes first because the new model needs its desktop and fakes. The model is
    // then replaced by one whose script runner is the coroutine below, before a test opens its
    // builder.
    void SetUp() override {
        BuilderTest::SetUp();
        auto collaborators = fakes.make();
        // Takes the place of running a real script: it notes the name, waits if told to, and
        // returns a default result. The action is taken by value, so it belongs to the coroutine
        // and not to a caller that may be gone by then.
        collaborators.runLocalScript = [this](LocalAction action, std::chrono::milliseconds,
                                              CancellationToken) -> QCoro::Task<LocalScriptRunner::Result> {
            scriptsRun.append(action.name());
            // Read when a script starts, not when it is queued, so a test has to set the switch
            // before that moment.
            if (holdScripts) {
                Completion<> held;
                // The copy in the queue and the one awaited share one wait: completing the copy in
                // TearDown is what lets this coroutine go on.
                heldScripts.push_back(held);
                co_await held;
            }
            co_return LocalScriptRunner::Result{};
        };
        model = std::make_unique<VarnelModel>(desktop.keyValueStore(), std::move(collaborators));
    }
    // Empties the script queue, then lets every script that started finish, so no job's frame outlives the model.
    void TearDown() override {
        // Must come before the scripts are released. Otherwise each one that finished could make
        // room for the next queued script to start.
        model->cancelLocalExecution();
        // Tests the queue afresh on each round, because draining the main thread may let another
        // script start and add itself.
        while (!heldScripts.empty()) {
            auto held = heldScripts.front();
            // The entry is copied and removed before it is completed, since the code that then
            // resumes may add to the same queue.
            heldScripts.pop_front();
            held.complete();
            // Completing only makes the wait ready; draining lets the coroutine run to its end
            // while the model still exists.
            drainMainThread();
        }
        BuilderTest::TearDown();
    }
    // The editor's export command with its direct argument filled in.
    void chooseExport(const QString& value = QStringLiteral("poster")) {
        pick(editorApp, Outcome::native(exportCommand().id));
        // Lets work left over from the pick finish before the value is set, so that the argument
        // is filled in on a command that is ready for it.
        drainMainThread();
        builder->setValue(0, value);
    }
    // Names of the scripts that were started, in order. Empty means that nothing has run, which is
    // how the tests show that approval comes first.
    QStringList scriptsRun;
    // On by default, so that a started script stays unfinished until TearDown unless a test turns
    // this off.
    bool holdScripts = true;
    std::deque<Completion<>> heldScripts;
};

// Walks through both ways of leaving the approval sheet. A test must not run before it is
// approved, its approval must not count for a later save, and a dismissed sheet must leave nothing
// saved. Only an approved save delivers an entry, and that entry is marked as approved.
TEST_F(GeneratedScript, TestAndSaveGoThroughTheApprovalSheet) {
    openBuilder();
    chooseExport();
    builder->run(true);
    ASSERT_TRUE(builder->showingApproval());
    EXPECT_TRUE(builder->approval()->test);
    EXPECT_FALSE(builder->approval()->action.isApproved());
    EXPECT_TRUE(scriptsRun.isEmpty());
    builder->approve();
    EXPECT_FALSE(builder->showingApproval());
    EXPECT_FALSE(builder->approval());
    EXPECT_EQ(builder->feedback(), QStringLiteral("Test queued."));
    // Approval merely queues the script; it starts on a later turn, hence the wait.
    ASSERT_TRUE(waitUntil([this] { return !scriptsRun.isEmpty(); }));

    builder->run(false);
    ASSERT_TRUE(builder->showingApproval()) << "approval for a test is not remembered";
    EXPECT_FALSE(builder->approval()->test);
    // Turning the sheet down drops the request, so the next save has to ask again.
    builder->dismissApproval();
    EXPECT_TRUE(saved.isEmpty());
    builder->run(false);
    builder->approve();
    ASSERT_EQ(saved.size(), 1);
    ASSERT_TRUE(saved[0].local());
    EXPECT_TRUE(saved[0].local()->isApproved());
    EXPECT_EQ(saved[0].local()->id(), builder->mappingID());
}

TEST_F(GeneratedScript, ApprovalCarriesOverOnlyForTheUnchangedStoredScript) {
    openBuilder();
    chooseExport();
    // Built by the builder itself, so it has the same ID and script that the builder will produce
    // later. Those are what the stored approval is matched against.
    auto stored = builder->nativeAction(exportCommand(), editorApp);
    // Gives the stored copy a name the builder does not use, so the approval cannot depend on
    // equal names.
    stored.setName(QStringLiteral("Old name"));
    stored.approve();
    auto settings = model->settings();
    settings.setLocalActions({stored});
    model->save(settings);
    // The model keeps approval in memory; a stored copy read back keeps it for this run.
    ASSERT_TRUE(model->settings().localActions().front().isApproved());
    builder->editName(QStringLiteral("Renamed"));
    EXPECT_TRUE(builder->nativeAction(exportCommand(), editorApp).isApproved()) << "a rename keeps approval";
    // The argument is part of the generated script, so changing it makes a different script, and
    // the approval given for the old one must not cover it.
    builder->setValue(0, QStringLiteral("other"));
    EXPECT_FALSE(builder->nativeAction(exportCommand(), editorApp).isApproved()) << "another script";
}

TEST_F(GeneratedScript, AFullScriptQueueShowsTheModelsSentence) {
    holdScripts = false; // the queue fills before the first script starts, on a later turn
    openBuilder();
    chooseExport();
    LocalAction filler;
    filler.setName(QStringLiteral("Filler"));
    filler.setAddress(QStringLiteral("/filler"));
    filler.setSource(QStringLiteral("return 1"));
    filler.approve();
    // Counts one past the limit. The size check after the loop shows that the extra request was
    // refused and that the queue stays full.
    for (std::size_t i = 0; i <= VarnelModel::localQueueLimit; ++i)
        model->testLocalAction(filler);
    ASSERT_EQ(model->localJobs().size(), VarnelModel::localQueueLimit);
    builder->run(true);
    // The refusal comes only now: a full queue does not stop the sheet from opening, it is met
    // when the approved script is to be queued.
    builder->approve();
    EXPECT_EQ(builder->feedback(), QStringLiteral("Local action queue full · ") + builder->name());
    EXPECT_FALSE(builder->testStarted());
    // No test was started, so there is no log line to show next to the refusal.
    EXPECT_FALSE(builder->feedbackLine());
}

// ---- Tests of built-in and guided steps.

TEST_F(BuilderTest, GoToSlideTestNeedsAPositiveTestSlide) {
    openBuilder();
    pick(keynoteApp, Outcome::builtIn(Action::keynoteGoto));
    // Leaves the test without a slide to go to. In real use the number comes with the OSC message,
    // so only the test needs one typed in.
    builder->setSlide(QString());
    builder->run(true);
    EXPECT_EQ(builder->feedback(), QStringLiteral("Enter a positive slide number."));
    EXPECT_FALSE(builder->testStarted());
    EXPECT_TRUE(model->jobs().empty());
    // The same empty field does not stop a save, because the number is not fixed and the entry
    // simply holds none.
    builder->run(false);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_FALSE(saved[0].standard()->fixedSlide);
}

TEST_F(BuilderTest, AFullActionQueueShowsTheSkipInsteadOfTestRequested) {
    // Set before the first request, so that commands do not finish and the queue cannot empty
    // while it is being filled.
    fakes.holdCommands = true;
    openBuilder();
    // Asks once more than the queue can hold; the size afterwards proves that it is full and not
    // merely busy.
    for (std::size_t i = 0; i <= VarnelModel::actionQueueLimit; ++i)
        model->test(Mapping(QStringLiteral("/k/next"), Action::keynoteNext), std::nullopt, true);
    ASSERT_EQ(model->jobs().size(), VarnelModel::actionQueueLimit);
    pick(keynoteApp, Outcome::builtIn(Action::keynotePrevious));
    builder->run(true);
    EXPECT_EQ(builder->feedback(), QStringLiteral("Action queue full. Test skipped."));
    EXPECT_FALSE(builder->testStarted());

    // Opening an application is a guided step, not a built-in one, and is refused with a sentence
    // of its own while the queue is full.
    builder->select(Outcome::of(Kind::open), keynoteApp);
    builder->run(true);
    EXPECT_EQ(builder->feedback(), QStringLiteral("Quorvel is busy. Try again in a moment."));
    EXPECT_FALSE(builder->feedbackLine());
}

TEST_F(BuilderTest, FeedbackShowsOnlyThisTestsOwnLines) {
    openBuilder();
    pick(keynoteApp, Outcome::builtIn(Action::keynoteNext));
    builder->editName(QStringLiteral("Next"));
    builder->run(true);
    EXPECT_EQ(builder->feedback(), QStringLiteral("Test requested."));
    ASSERT_TRUE(waitUntil([this] { return builder->feedbackLine().has_value(); }));
    EXPECT_EQ(builder->feedbackLine()->text, QStringLiteral("Running Test · Next."));
    // Lets the first test finish, so its remaining lines are written before the second one begins.
    settle();

    // A second test under another name; a slower first test's line written afterwards is not its result.
    builder->select(Outcome::builtIn(Action::keynotePrevious), keynoteApp);
    // "Ne" is the beginning of "Next", so a search that only compared the start of the name would
    // take the first test's lines for this one's.
    builder->editName(QStringLiteral("Ne"));
    builder->run(true);
    settle();
    // Plays the late line of the first test. It is now the newest in the log, so taking the latest
    // line would be wrong as well.
    model->record(QStringLiteral("Completed Test · Next."));
    const auto line = builder->feedbackLine();
    ASSERT_TRUE(line);
    // The full stop belongs to the comparison: it marks the end of the name, so "Test · Next."
    // cannot pass.
    EXPECT_TRUE(line->text.endsWith(QStringLiteral("Test · Ne."))) << line->text.toStdString();
}

TEST_F(BuilderTest, LinesFromBeforeTheTestNeverShow) {
    openBuilder();
    pick(editorApp, Outcome::of(Kind::open));
    builder->editName(QStringLiteral("Open"));
    // Uses the very name the coming test will have, so the name alone cannot rule this line out.
    model->record(QStringLiteral("Completed Test · Open."));
    const QUuid earlier = model->log().front().id;
    // Moves the clock on, so that the old line is clearly earlier than the start of the test.
    desktop.clock().advance(std::chrono::seconds(1));
    builder->run(true);
    EXPECT_EQ(builder->feedback(), QStringLiteral("Test queued."));
    // Right after run there may or may not be a line already. Both are fine as long as it is not
    // the old one.
    if (const auto line = builder->feedbackLine()) {
        EXPECT_NE(line->id, earlier);
    }
    ASSERT_TRUE(waitUntil([this] { return builder->feedbackLine().has_value(); }));
    EXPECT_EQ(builder->feedbackLine()->text, QStringLiteral("Running Test · Open."));
}

// ---- Menu reading.

TEST_F(BuilderTest, MenuReadingWithoutTrustSaysSoAndReadsNothing) {
    // Accessibility support is not turned on here, unlike in the tests that read menus.
    openBuilder();
    pick(editorApp, Outcome::of(Kind::menu));
    builder->discoverMenus(editorApp, false);
    EXPECT_EQ(builder->feedback(),
              QStringLiteral("Turn on accessibility support first, then try Find Menu Items again."));
    EXPECT_FALSE(builder->menuLoading());
    // Shows that the refusal comes before the menu service is asked, not after a failed reading.
    EXPECT_TRUE(services.menuCalls.isEmpty());
}

struct MenuCase {
    const char* label;
    // Whether the reading may open the application itself. Several answers lead to a question
    // without this and to a message with it.
    bool allowActivation;
    // The service's reply to the reading: it either returns a discovery or throws.
    std::function<MenuAutomation::Discovery(const QString&, bool)> answer;
    qsizetype menus;
    QString feedback;
    // Whether the builder must then ask if it may open the application and read again.
    bool asks;
};

void PrintTo(const MenuCase& c, std::ostream* out) {
    *out << c.label;
}

class MenuReading : public BuilderTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuReading, ReportsWhatTheReadingFound) {
    const auto& c = GetParam();
    desktop.accessibility().setEnabled(true);
    services.menus = c.answer;
    openBuilder();
    pick(editorApp, Outcome::of(Kind::menu));
    builder->discoverMenus(editorApp, c.allowActivation);
    // Loading is on as soon as the call returns, even for an answer that is ready or throws, so
    // the wait below cannot end before the reading has begun.
    EXPECT_TRUE(builder->menuLoading());
    ASSERT_TRUE(waitUntil([this] { return !builder->menuLoading(); }));
    EXPECT_EQ(builder->menus().size(), c.menus);
    EXPECT_EQ(builder->feedback(), c.feedback);
    EXPECT_EQ(builder->confirmingMenuActivation(), c.asks);
    if (c.asks) {
        // The question has to remember which application it is about, because confirming it takes
        // no argument.
        EXPECT_EQ(builder->menuTarget(), editorApp);
    }
}

// A failure that opening the application could cure, so it leads to the question first and is
// shown as a message only when activation was already allowed.
const auto notRunning = [](const QString&, bool) -> MenuAutomation::Discovery {
    throw InvalidSettings(QStringLiteral("Open the app to read its menus."));
};
// Shared by the exception and the expected feedback, so the table checks that the reason reaches
// the user word for word.
const QString offTheBus = QStringLiteral("This app is not on the accessibility bus.");
// Has its own exception type because the builder must treat it differently: the reason is shown
// and no question is asked.
const auto unreachable = [](const QString&, bool) -> MenuAutomation::Discovery { throw MenusUnreachable(offTheBus); };
const auto empty = [](const QString&, bool) { return MenuAutomation::Discovery{}; };
// The true after the list marks the reading as incomplete. The item found is still kept, together
// with the sentence about time.
const auto partial = [](const QString&, bool) {
    return MenuAutomation::Discovery{{MenuAutomation::Choice{{"File", "Save"}, true, std::nullopt}}, true};
};
// Incomplete and without items: this one has to give the sentence and ask the question as well.
const auto partialEmpty = [](const QString&, bool) { return MenuAutomation::Discovery{{}, true}; };
const QString timeSentence =
    QStringLiteral("Some menus could not be read in time. Browse the available commands or try again with a "
                   "document open.");

// The same answer appears with and without activation where that matters. An empty reading asks
// first, but after activation it ends in a message, since asking again would only repeat what has
// been done.
INSTANTIATE_TEST_SUITE_P(
    Results, MenuReading,
    ::testing::Values(
        MenuCase{"not running: ask", false, notRunning, 0, QString(), true},
        MenuCase{"with activation the failure is shown", true, notRunning, 0,
                 QStringLiteral("Open the app to read its menus."), false},
        MenuCase{"nothing selectable: ask", false, empty, 0, QString(), true},
        MenuCase{"nothing selectable after opening", true, empty, 0,
                 QStringLiteral("No selectable menu items were available. Try opening a document in the app."), false},
        MenuCase{"incomplete with items", false, partial, 1, timeSentence, false},
        MenuCase{"incomplete and empty: say so and ask", false, partialEmpty, 0, timeSentence, true},
        // Opening the app would not help: the reason is shown at once.
        MenuCase{"unreachable: say why, do not ask", false, unreachable, 0, offTheBus, false},
        MenuCase{"unreachable with activation", true, unreachable, 0, offTheBus, false}),
    [](const auto& info) { return caseName(QString::fromUtf8(info.param.label)); });

TEST_F(BuilderTest, OpeningTheAppReadsAgainWithActivation) {
    desktop.accessibility().setEnabled(true);
    // Fails until it is allowed to activate, like an application that is closed and has to be
    // opened first.
    services.menus = [](const QString&, bool activate) {
        if (!activate)
            throw InvalidSettings(QStringLiteral("Open the app to read its menus."));
        return MenuAutomation::Discovery{{MenuAutomation::Choice{{"Edit", "Copy"}, true, QStringLiteral("⌘C")}}, false};
    };
    openBuilder();
    pick(editorApp, Outcome::of(Kind::menu));
    builder->discoverMenus(editorApp, false);
    ASSERT_TRUE(waitUntil([this] { return builder->confirmingMenuActivation(); }));
    builder->confirmMenuActivation();
    // The question closes at once, before the second reading is done, so it cannot be answered
    // twice.
    EXPECT_FALSE(builder->confirmingMenuActivation());
    ASSERT_TRUE(waitUntil([this] { return !builder->menuLoading(); }));
    EXPECT_EQ(builder->menus().size(), 1);
    // Exactly two readings, in this order: the second comes from the confirmation and differs only
    // in being allowed to activate.
    EXPECT_EQ(services.menuCalls, (QStringList{"org.example.photo activate=false", "org.example.photo activate=true"}));
}

TEST_F(BuilderTest, AReadingForAnApplicationLeftBehindIsDropped) {
    desktop.accessibility().setEnabled(true);
    // Keeps the reading open until the test completes it, which leaves time to switch applications
    // in between.
    services.holdMenus = true;
    openBuilder();
    pick(editorApp, Outcome::of(Kind::menu));
    builder->discoverMenus(editorApp, false);
    // Lets the reading get under way before the application changes; otherwise the late answer
    // would not be tested.
    drainMainThread();
    builder->choose(keynoteApp);
    // An empty discovery would normally raise the question about opening the application, so this
    // answer would leave a visible trace if it were not dropped.
    services.heldMenus.complete(MenuAutomation::Discovery{});
    // Loading has to end even for a dropped answer, or the page would go on waiting for a reading
    // nobody wants.
    ASSERT_TRUE(waitUntil([this] { return !builder->menuLoading(); }));
    EXPECT_FALSE(builder->confirmingMenuActivation());
    EXPECT_TRUE(builder->menus().isEmpty());
    EXPECT_TRUE(builder->feedback().isEmpty());
}

} // namespace
