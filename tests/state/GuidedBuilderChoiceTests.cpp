/*
 * Tests the choosing half of the guided builder: which outcomes an application offers, how
 * applications are ranked and searched, and what survives a change of application or outcome. The
 * fixture opens a GuidedBuilderState over fake services, and pick() chooses an application and
 * then an outcome. Slow answers arrive through coroutines, so a test must drain the main thread or
 * wait on a loading flag before it reads their results. Recent applications, the accessibility bus
 * and event posting come from the fake desktop, which tests set up directly.
 */
#include "state/BuilderFixture.hpp"

#include "VarnelCore/Text.hpp"
#include "support/CaseName.hpp"

namespace {

using Kind = Outcome::Kind;

// Labels are made without a command list, which suffices for built-in and general outcomes; a
// native command would come out as "App command".
QStringList labels(const QList<Outcome>& outcomes) {
    QStringList result;
    for (const auto& outcome : outcomes)
        result.append(outcome.label({}));
    return result;
}

QStringList names(const QList<AutomationApp>& apps) {
    QStringList result;
    for (const auto& app : apps)
        result.append(app.name);
    return result;
}

// An application with built-in actions lists those first and the general choices after them; the
// generic entry keeps only the two that need no particular application.
TEST(BuilderChoices, EachApplicationKindOffersItsChoicesInOrder) {
    EXPECT_EQ(labels(GuidedBuilderState::choices(keynoteApp)),
              (QStringList{"Impress Start", "Impress Stop", "Impress Next", "Impress Previous", "Impress Go to Slide",
                           "Impress Stop (Compatibility)", "Start Specific Presentation", "Open or bring to front",
                           "Send a keyboard shortcut", "Choose a menu item", "Open a file", "Open a web address"}));
    EXPECT_EQ(labels(GuidedBuilderState::choices(GuidedBuilderState::generic())),
              (QStringList{"Open a file", "Open a web address"}));
    // Run Shortcut is never a built-in row, and there are no Apple Shortcuts on Linux to offer in its place.
    const auto shortcuts = installedApp(QStringLiteral("Shortcuts"), QStringLiteral("com.apple.shortcuts"));
    EXPECT_EQ(GuidedBuilderState::choices(shortcuts), GuidedBuilderState::choices(editorApp));
    // This count includes the menu item, which is offered only while menus can be read;
    // OffersMenuItemsOnlyWhereMenusCanBeRead covers its absence.
    EXPECT_EQ(GuidedBuilderState::choices(editorApp).size(), 5);
}

// Each word gets a capital and the rest is left in lower case, so "pdf" becomes "Pdf". An ID that
// is not in the list, such as one from a dictionary not loaded yet, gets the general label.
TEST(BuilderChoices, CommandLabelsAreCapitalisedOrFallBack) {
    const QList<ScriptCommand> commands{
        ScriptCommand{QStringLiteral("abcdefgh"), QStringLiteral("save as pdf"), {}, {}}};
    EXPECT_EQ(Outcome::native(QStringLiteral("abcdefgh")).label(commands), QStringLiteral("Save As Pdf"));
    EXPECT_EQ(Outcome::native(QStringLiteral("zzzzzzzz")).label(commands), QStringLiteral("App command"));
    // Outcomes compare by value: two built separately from the same ID are equal, and two
    // built-ins with different actions are not.
    EXPECT_EQ(Outcome::native(QStringLiteral("a")), Outcome::native(QStringLiteral("a")));
    EXPECT_NE(Outcome::builtIn(Action::keynoteNext), Outcome::builtIn(Action::keynoteStop));
}

class BuilderState : public BuilderTest {};

TEST_F(BuilderState, OpensOnTheBrowserWithEveryFieldAtItsStart) {
    services.holdCommands = true;
    makeModel();
    builder = std::make_unique<GuidedBuilderState>(*model, inputs());
    // These checks come before open(), so they see what the constructor alone sets up; loading is
    // already true, which keeps a view from showing an empty list as the final one.
    EXPECT_TRUE(builder->loading());
    EXPECT_TRUE(builder->browsing());
    EXPECT_EQ(builder->outcome(), Outcome());
    EXPECT_EQ(builder->slide(), QStringLiteral("1"));
    EXPECT_TRUE(builder->enabled());
    EXPECT_FALSE(builder->mappingID().isNull());
    builder->open();
    ASSERT_TRUE(waitUntil([this] { return !builder->loading(); }));
    EXPECT_EQ(builder->apps().size(), 3);
    EXPECT_EQ(builder->address(), QStringLiteral("/show/step"));
    // An address passed in through the inputs counts as customised from the start.
    EXPECT_TRUE(builder->customizedAddress());
    EXPECT_FALSE(builder->app());
}

TEST_F(BuilderState, ApplicationsRankByRecentUseThenIntegrationsThenName) {
    services.installed = {installedApp("zeta", "org.z"), installedApp("Alpha 10", "org.a10"),
                          installedApp("alpha 9", "org.a9"), spotifyApp, keynoteApp};
    // The stored form is one string joined by '|'. The empty part between the two bars is dropped,
    // so two IDs remain.
    desktop.keyValueStore().setValue(GuidedBuilderState::recentAppsKey, QStringLiteral("org.z||org.a10"));
    openBuilder();
    EXPECT_EQ(GuidedBuilderState::recentApps(), (QStringList{"org.z", "org.a10"}));
    // zeta and Alpha 10 lead in their stored order, Keynote and Spotify follow as integrations,
    // and alpha 9 comes last with neither advantage.
    EXPECT_EQ(names(builder->filtered()), (QStringList{"zeta", "Alpha 10", "Keynote", "Spotify", "alpha 9"}));
    builder->setSearch(QStringLiteral("ALPHA"));
    // Searching filters but keeps the ranking: Alpha 10 stays first because it was used recently,
    // although a natural sort by name would put alpha 9 first.
    EXPECT_EQ(names(builder->filtered()), (QStringList{"Alpha 10", "alpha 9"}));
    builder->setSearch(QStringLiteral("alpha "));
    EXPECT_EQ(names(builder->filtered()), (QStringList{"Alpha 10", "alpha 9"})) << "the search is used as typed";
    // Two trailing spaces match nothing, because the names have a single space there and the
    // search is not trimmed.
    builder->setSearch(QStringLiteral("ALPHA  "));
    EXPECT_TRUE(builder->filtered().isEmpty());
}

TEST_F(BuilderState, SearchIgnoresDiacritics) {
    services.installed = {installedApp("Café Éditeur", "org.cafe")};
    openBuilder();
    // Both accents and case are folded, and the text is matched across the space between the two
    // words.
    builder->setSearch(QStringLiteral("cafe edit"));
    EXPECT_EQ(names(builder->filtered()), QStringList{"Café Éditeur"});
}

TEST_F(BuilderState, RecentAppsKeepTheLastTenNewestFirstWithoutRepeats) {
    QList<AutomationApp> apps;
    // One application more than the list holds, so the first one chosen, org.app0, has to fall
    // out.
    for (int i = 0; i < 11; ++i)
        apps.append(installedApp(QStringLiteral("App %1").arg(i), QStringLiteral("org.app%1").arg(i)));
    services.installed = apps;
    openBuilder();
    // No draining is needed between the choices: choose() records the application at once, before
    // its commands are answered.
    for (const auto& app : apps)
        builder->choose(app);
    QStringList expected;
    for (int i = 10; i >= 1; --i)
        expected.append(QStringLiteral("org.app%1").arg(i));
    EXPECT_EQ(GuidedBuilderState::recentApps(), expected);

    // Choosing an application already in the list moves it to the front, so the length stays at
    // ten and nothing else drops out.
    builder->choose(apps[4]);
    expected.removeAll(QStringLiteral("org.app4"));
    expected.prepend(QStringLiteral("org.app4"));
    EXPECT_EQ(GuidedBuilderState::recentApps(), expected);

    // The generic entry is no installed application and must not take a place among the recent
    // ones.
    builder->choose(GuidedBuilderState::generic());
    EXPECT_EQ(GuidedBuilderState::recentApps(), expected);
    EXPECT_EQ(desktop.keyValueStore().value(GuidedBuilderState::recentAppsKey)->toString(), expected.join('|'));
}

// Starting from one application with an outcome chosen, expected is the outcome left after
// switching to the other; an empty Outcome() means the choice was dropped.
struct SwitchCase {
    const char* label;
    AutomationApp from;
    Outcome chosen;
    AutomationApp to;
    Outcome expected;
};

// gtest finds this by argument-dependent lookup and prints the label on a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const SwitchCase& c, std::ostream* out) {
    *out << c.label;
}

class ChoosingAnotherApplication : public BuilderTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ChoosingAnotherApplication, KeepsOnlyWhatTheNewApplicationOffers) {
    const auto& c = GetParam();
    // Gives Keynote the same export command as the editor, so the native case proves that a
    // command is dropped even when the new application has one with the same ID.
    services.dictionaries.insert(keynoteApp.bundleID, {exportCommand()});
    openBuilder();
    pick(c.from, c.chosen);
    drainMainThread();
    // Set whatever the chosen outcome is, so every case also checks that the menu path is cleared
    // while the web address is kept.
    builder->chooseMenuPath({QStringLiteral("File"), QStringLiteral("Save")});
    builder->setWebsite(QStringLiteral("example.com"));
    builder->choose(c.to);
    EXPECT_EQ(builder->outcome(), c.expected);
    EXPECT_TRUE(builder->menuPath().isEmpty());
    EXPECT_EQ(builder->website(), QStringLiteral("example.com")) << "inputs survive a change of application";
    EXPECT_FALSE(builder->browsing());
}

const AutomationApp defaultApp = GuidedBuilderState::generic();

// Go to Slide goes because Spotify does not offer it, while a web address is offered by both. The
// Default app also keeps an Apple Shortcut, though choices() does not list one for it, and drops
// "open" because there is no application behind it to open.
INSTANTIATE_TEST_SUITE_P(Resets, ChoosingAnotherApplication,
                         ::testing::Values(SwitchCase{"Go to Slide is Keynote's", keynoteApp,
                                                      Outcome::builtIn(Action::keynoteGoto), spotifyApp, Outcome()},
                                           SwitchCase{"a web address stays", keynoteApp, Outcome::of(Kind::url),
                                                      spotifyApp, Outcome::of(Kind::url)},
                                           SwitchCase{"the Default app keeps a file", keynoteApp,
                                                      Outcome::of(Kind::file), defaultApp, Outcome::of(Kind::file)},
                                           SwitchCase{"the Default app keeps an Apple Shortcut", spotifyApp,
                                                      Outcome::of(Kind::shortcut), defaultApp,
                                                      Outcome::of(Kind::shortcut)},
                                           SwitchCase{"the Default app cannot open itself", keynoteApp,
                                                      Outcome::of(Kind::open), defaultApp, Outcome()},
                                           SwitchCase{"a command belongs to one application", editorApp,
                                                      Outcome::native(exportCommand().id), keynoteApp, Outcome()}),
                         [](const auto& info) { return caseName(QString::fromUtf8(info.param.label)); });

TEST_F(BuilderState, ChoosingTheSelectedApplicationAgainKeepsTheChoiceAndReadMenus) {
    // A single menu item is enough to tell a kept reading from a cleared one.
    services.menus = [](const QString&, bool) {
        return MenuAutomation::Discovery{{MenuAutomation::Choice{{"File", "Save"}, true, std::nullopt}}, false};
    };
    desktop.accessibility().setEnabled(true);
    openBuilder();
    pick(editorApp, Outcome::of(Kind::menu));
    builder->discoverMenus(editorApp, false);
    ASSERT_TRUE(waitUntil([this] { return !builder->menuLoading(); }));
    builder->chooseMenuPath({"File", "Save"});
    // Goes back to the browser, as a user would to look at the list again; choosing the same
    // application has to close it without resetting anything.
    builder->setBrowsing(true);
    builder->choose(editorApp);
    EXPECT_FALSE(builder->browsing());
    EXPECT_EQ(builder->outcome(), Outcome::of(Kind::menu));
    EXPECT_EQ(builder->menus().size(), 1);
    EXPECT_EQ(builder->menuPath(), (QStringList{"File", "Save"}));
}

TEST_F(BuilderState, SelectingPresetsRequiredBooleansAndKeepsFeedbackForTheSameChoice) {
    openBuilder();
    pick(editorApp, Outcome::native(exportCommand().id));
    // Keys are parameter positions in exportCommand(): 0 is the required text, 1 the optional
    // Boolean, 2 the required Boolean. Only position 2 has an obvious start value, so only it is
    // preset.
    EXPECT_EQ(builder->values(), (QMap<qsizetype, QString>{{2, QStringLiteral("true")}}));
    builder->setValue(0, QStringLiteral("poster"));
    builder->reviewInAdvanced(); // succeeds: no feedback
    // "maybe" is no Boolean, so this review fails with feedback and never reaches the reviewed
    // list, which is why that list holds one entry at the end.
    builder->setValue(2, QStringLiteral("maybe"));
    builder->reviewInAdvanced();
    const QString failure = builder->feedback();
    EXPECT_FALSE(failure.isEmpty());
    builder->select(Outcome::native(exportCommand().id), editorApp);
    EXPECT_EQ(builder->feedback(), failure) << "choosing the current choice changes nothing";
    EXPECT_EQ(builder->values().value(0), QStringLiteral("poster"));
    // A different outcome does reset the feedback, in contrast to selecting the current one again.
    builder->select(Outcome::of(Kind::open), editorApp);
    EXPECT_TRUE(builder->feedback().isEmpty());
    EXPECT_EQ(reviewed.size(), 1);
}

TEST_F(BuilderState, OptionalParametersSwitchOnFromTheirStartValue) {
    openBuilder();
    pick(editorApp, Outcome::native(exportCommand().id));
    builder->setParameterSet(1, true);
    EXPECT_EQ(builder->values().value(1), QStringLiteral("true")) << "an optional Boolean starts at Yes";
    // Switching off removes the entry altogether instead of storing "false", so an unset parameter
    // stays distinct from one set to No.
    builder->setParameterSet(1, false);
    EXPECT_FALSE(builder->values().contains(1));
    // The last required value still missing, as position 2 was preset; quotes in it must not keep
    // the preview from being made.
    builder->setValue(0, QStringLiteral("a \"quoted\" name"));
    ASSERT_TRUE(builder->scriptPreview());
    EXPECT_TRUE(builder->scriptPreview()->contains(QStringLiteral("export")));
}

// Starting a show or opening an address can raise a window, so these carry the note; Next and the
// compatibility stop do not.
TEST_F(BuilderState, BringForwardNoteFollowsTheChoiceAndTheApplication) {
    openBuilder();
    pick(keynoteApp, Outcome::builtIn(Action::keynoteStart));
    EXPECT_EQ(builder->bringForwardNote(), QStringLiteral("This action can bring Keynote forward."));
    builder->select(Outcome::builtIn(Action::keynoteNext), keynoteApp);
    EXPECT_FALSE(builder->bringForwardNote());
    builder->select(Outcome::builtIn(Action::keynoteStopCompatibility), keynoteApp);
    EXPECT_FALSE(builder->bringForwardNote());
    builder->select(Outcome::of(Kind::url), keynoteApp);
    EXPECT_TRUE(builder->bringForwardNote());
    // The Default app offers a web address too, so it is the change of application that takes the
    // note away.
    builder->choose(defaultApp);
    EXPECT_FALSE(builder->bringForwardNote());
}

TEST_F(BuilderState, WebHintOnlyForAnAddressThatCanBeCompleted) {
    openBuilder();
    builder->setWebsite(QStringLiteral("example.com"));
    EXPECT_EQ(builder->websiteHint(), QStringLiteral("Will open https://example.com"));
    builder->setWebsite(QStringLiteral("https://example.com"));
    EXPECT_FALSE(builder->websiteHint());
    builder->setWebsite(QString());
    EXPECT_FALSE(builder->websiteHint());
}

TEST_F(BuilderState, AStaleCommandsAnswerChangesNothing) {
    services.holdCommands = true;
    openBuilder();
    builder->choose(editorApp);
    // Lets the commands task reach the fake service, so that the held requests are in order: the
    // editor at 0, Keynote at 1.
    drainMainThread();
    builder->choose(keynoteApp);
    drainMainThread();
    // Fatal, since both entries are indexed below; it also shows that opening the builder asked
    // for no commands.
    ASSERT_EQ(services.heldCommands.size(), 2);
    // Answers the newer request first, so the editor's answer comes in last and would win if the
    // builder simply kept the latest arrival.
    services.heldCommands[1].second.complete(QList<ScriptCommand>{});
    drainMainThread();
    services.heldCommands[0].second.complete(QList<ScriptCommand>{exportCommand()});
    drainMainThread();
    EXPECT_TRUE(builder->appCommands().isEmpty()) << "the editor's commands arrived after Keynote was chosen";
}

TEST_F(BuilderState, CommandsNamedLikeEditingVerbsOrUnsupportedAreLeftOut) {
    auto unsupported = exportCommand();
    unsupported.id = QStringLiteral("PhEdCplx");
    unsupported.name = QStringLiteral("arrange");
    // A required parameter of type record is one the builder cannot offer, so the whole command is
    // left out.
    unsupported.parameters = {ScriptParameter{QStringLiteral("layout"), QStringLiteral("record"), false, false}};
    QList<ScriptCommand> commands{unsupported, exportCommand()};
    // Mixed case shows that the verbs are compared without regard to it.
    for (const char* verb : {"Quit", "make", "DELETE", "set", "get", "Run"}) {
        // Copies of a command that is otherwise accepted, so the name alone can be the reason for
        // hiding them.
        auto hidden = exportCommand();
        // Builds a distinct ID of eight characters like the others: "set" is padded to "setx" and
        // gives "Hidesetx", "DELETE" is cut and gives "HideDELE".
        hidden.id = QStringLiteral("Hide") + QString::fromLatin1(verb).left(4).leftJustified(4, 'x');
        hidden.name = QString::fromLatin1(verb);
        commands.append(hidden);
    }
    services.dictionaries.insert(editorApp.bundleID, commands);
    openBuilder();
    builder->choose(editorApp);
    drainMainThread();
    ASSERT_EQ(builder->appCommands().size(), 1);
    EXPECT_EQ(builder->appCommands().front().name, QStringLiteral("export"));
}

// Menus need the accessibility bus on, which the notice's button turns on; keys need what the session offers for
// them (XTest on X11, the compositor's keyboard on Wayland), which nothing here can turn on.
TEST_F(BuilderState, AccessGateFollowsTheBusEventPostingAndItsButton) {
    desktop.accessibility().setEnabled(true);
    // The bus is on and event posting is off, so menus and keyboard must get opposite answers.
    desktop.syntheticKeyboard().setMayPostEvents(false);
    openBuilder();
    pick(editorApp, Outcome::of(Kind::menu));
    EXPECT_FALSE(builder->accessPresent()) << "permission starts false in every builder";
    // The gate is not live: the builder looks at the desktop again when the notice is shown, so
    // each change below is followed by this call or by the button.
    builder->accessNoticeShown();
    EXPECT_TRUE(builder->accessPresent()) << "menus do not need event posting";
    builder->select(Outcome::of(Kind::keyboard), editorApp);
    EXPECT_FALSE(builder->accessPresent());
    builder->accessNoticeShown();
    EXPECT_FALSE(builder->permission());
    EXPECT_EQ(builder->accessNotice(),
              QStringLiteral("Quorvel cannot send keys here: it needs an X server with the XTest extension."));
    const QString waylandReason = QStringLiteral("This desktop has no way for Quorvel to send keys.");
    // Only the reason changes here, and the notice text follows without another
    // accessNoticeShown().
    desktop.syntheticKeyboard().setAccess(false, std::nullopt, waylandReason);
    EXPECT_EQ(builder->accessNotice(), waylandReason) << "the notice is the session's own reason";
    EXPECT_FALSE(builder->canAllowAccess());
    // With nothing to turn on for keys, the button's action must not raise a prompt either.
    builder->allowAccess();
    EXPECT_EQ(desktop.accessibility().promptCount(), 0);
    desktop.syntheticKeyboard().setMayPostEvents(true);
    builder->accessNoticeShown();
    EXPECT_TRUE(builder->accessPresent()) << "keys do not need the accessibility bus";

    desktop.accessibility().setEnabled(false);
    builder->select(Outcome::of(Kind::menu), editorApp);
    builder->accessNoticeShown();
    EXPECT_FALSE(builder->accessPresent());
    EXPECT_EQ(builder->accessNotice(),
              QStringLiteral("Menu actions read other apps through the desktop\u2019s accessibility support, which is "
                             "off."));
    ASSERT_TRUE(builder->canAllowAccess());
    // The fake does not switch the bus on by itself, so the result of a granted prompt is set up
    // before the button is pressed.
    desktop.accessibility().setEnabled(true); // what turning the bus on does
    builder->allowAccess();
    EXPECT_EQ(desktop.accessibility().promptCount(), 1);
    // allowAccess() checks again itself, so no accessNoticeShown() is needed after the button.
    EXPECT_TRUE(builder->accessPresent());
    EXPECT_EQ(builder->feedback(), QStringLiteral("Accessibility support is on. Apps that were already open must be "
                                                  "restarted before their menus can be read."));

    desktop.accessibility().setEnabled(false);
    // Off and not available is a different state from merely off: the notice names the missing
    // service, and there is no button because turning the bus on is impossible.
    desktop.accessibility().setAvailable(false);
    builder->accessNoticeShown();
    EXPECT_EQ(builder->accessNotice(), QStringLiteral("Menu actions need the desktop\u2019s accessibility support "
                                                      "(at-spi2-core), which is not running in this session."));
    EXPECT_FALSE(builder->canAllowAccess());
}

TEST_F(BuilderState, OffersMenuItemsOnlyWhereMenusCanBeRead) {
    // A lambda, so that choices() runs again at each check; it is static and reads the desktop's
    // state at the time of the call.
    const auto offers = [this] { return GuidedBuilderState::choices(editorApp).contains(Outcome::of(Kind::menu)); };
    EXPECT_TRUE(offers());
    desktop.accessibility().setAvailable(false);
    EXPECT_FALSE(offers());
    EXPECT_TRUE(GuidedBuilderState::choices(editorApp).contains(Outcome::of(Kind::keyboard)));
}

TEST_F(BuilderState, ShortcutNamesAreReadOnceDeduplicatedAndInFileBrowserOrder) {
    // The sample has one repeat, mixed case and numbers of different length. A plain text sort
    // would put "Lights 10" before "lights 9"; the expected order ignores case and compares the
    // digits as numbers.
    services.shortcutNames = QStringList{"Lights 10", "lights 9", "Alpha", "Lights 10"};
    openBuilder();
    builder->loadShortcutNames();
    // The flag is set before loadShortcutNames() returns, so a view can show progress at once and
    // the wait below cannot end too early.
    EXPECT_TRUE(builder->findingShortcuts());
    ASSERT_TRUE(waitUntil([this] { return !builder->findingShortcuts(); }));
    EXPECT_EQ(builder->shortcutNames(), (QStringList{"Alpha", "lights 9", "Lights 10"}));
    // After a successful reading, a second call is answered from the names already held.
    builder->loadShortcutNames();
    EXPECT_EQ(services.shortcutReads, 1);
}

TEST_F(BuilderState, ShortcutNamesFailingLeavesTheListEmptyAndReadsAgainNextTime) {
    // Without names the fake service throws InvalidSettings. The builder takes that as an empty
    // list and shows no feedback.
    services.shortcutNames.reset();
    openBuilder();
    builder->loadShortcutNames();
    ASSERT_TRUE(waitUntil([this] { return !builder->findingShortcuts(); }));
    EXPECT_TRUE(builder->shortcutNames().isEmpty());
    EXPECT_TRUE(builder->feedback().isEmpty());
    // A failure is not remembered as a finished reading, so this call asks the service again,
    // unlike after a success.
    builder->loadShortcutNames();
    ASSERT_TRUE(waitUntil([this] { return !builder->findingShortcuts(); }));
    EXPECT_EQ(services.shortcutReads, 2);
}

} // namespace
