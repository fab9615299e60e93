#include "Pages/Overview/State/OverviewState.hpp"
#include "Pages/Overview/State/ReceiverCardState.hpp"

#include "Platform/Applications.hpp"

#include "engine/VarnelModelFixture.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using Permissions = OverviewState::Permissions;
using Action_ = OverviewState::AttentionRow::Action;
using Target = ProductPermissions::Target;
using Status = ProductPermissions::Status;

LocalAction script(const QString& name, const QString& address, bool enabled, bool approved = false) {
    LocalAction action;
    action.setName(name);
    action.setAddress(address);
    action.setSource(QStringLiteral("echo hello"));
    action.setLanguage(LocalAction::Language::shell);
    if (approved)
        action.approve();
    action.setEnabled(enabled);
    return action;
}

Mapping standard(const QString& address, Action action, bool disabled = false) {
    Mapping mapping(address, action);
    if (disabled)
        mapping.disabled = true;
    return mapping;
}

// A menu item: it needs the accessibility bus on.
VisualAction menuItem(const QString& name, const QString& bundleID, bool enabled = true) {
    VisualAction action(name, QStringLiteral("/") + name.toLower(), bundleID,
                        VisualAction::Menu{{QStringLiteral("File"), QStringLiteral("Save")}});
    action.enabled = enabled;
    return action;
}

SequenceMapping sequence(const QString& name, const QString& address, QList<SequenceStep> steps, bool enabled = true) {
    SequenceMapping result;
    result.name = name;
    result.address = address;
    result.enabled = enabled;
    result.steps = std::move(steps);
    return result;
}

// A document with one row of each kind the Overview tells apart.
struct Document {
    Mapping play = standard(QStringLiteral("/spotify/play"), Action::spotifyPlay);
    Mapping offStop = standard(QStringLiteral("/keynote/stop"), Action::keynoteStop, true);
    Mapping compatibilityStop = standard(QStringLiteral("/keynote/stop2"), Action::keynoteStopCompatibility);
    VisualAction notes = menuItem(QStringLiteral("Notes"), QStringLiteral("org.example.notes"));
    VisualAction offNotes = menuItem(QStringLiteral("Later"), QStringLiteral("org.example.missing"), false);
    LocalAction waitingScript = script(QStringLiteral("Say Hello"), QStringLiteral("/hello"), true);
    LocalAction offScript = script(QStringLiteral("Quiet"), QStringLiteral("/quiet"), false);
    LocalAction approvedScript = script(QStringLiteral("Ready"), QStringLiteral("/ready"), true, true);
    SequenceMapping waitingSequence =
        sequence(QStringLiteral("Intro"), QStringLiteral("/intro"),
                 {SequenceStep{script(QStringLiteral("Step"), QStringLiteral("/intro"), true)},
                  SequenceStep{menuItem(QStringLiteral("Notes"), QStringLiteral("org.example.notes"))}});
    SequenceMapping offSequence =
        sequence(QStringLiteral("Outro"), QStringLiteral("/outro"),
                 {SequenceStep{script(QStringLiteral("S"), QStringLiteral("/outro"), true)}}, false);

    VarnelSettings settings() const {
        VarnelSettings s;
        s.mappings = {play, offStop, compatibilityStop};
        s.setVisualActions({notes, offNotes});
        s.setLocalActions({waitingScript, offScript, approvedScript});
        s.setSequences({waitingSequence, offSequence});
        return s;
    }
};

QStringList titles(const QList<MappingRow>& rows) {
    QStringList result;
    for (const auto& row : rows)
        result.append(row.title());
    return result;
}

TEST(OverviewDerived, EnabledAndWaitingRowsInListOrder) {
    const Document d;
    const auto settings = d.settings();
    EXPECT_EQ(titles(OverviewState::enabledRows(settings)),
              (QStringList{"Spotify Play", "Impress Stop (Compatibility)", "Notes", "Say Hello", "Ready", "Intro"}));
    // Scripts before sequences; a disabled one waits for nothing.
    EXPECT_EQ(titles(OverviewState::waiting(settings)), (QStringList{"Say Hello", "Intro"}));
    EXPECT_EQ(OverviewState::targetIDs(settings), (std::set<QString>{"com.spotify.client", "libreoffice-impress",
                                                                     "org.example.notes", "org.example.missing"}));
    VarnelSettings empty;
    empty.mappings.clear();
    EXPECT_TRUE(OverviewState::enabledRows(empty).isEmpty());
    EXPECT_TRUE(OverviewState::waiting(empty).isEmpty());
}

struct BlockedCase {
    const char* name;
    std::set<QString> missing;
    Permissions permissions;
    QStringList expected; // "<title>: <detail>"
};

void PrintTo(const BlockedCase& c, std::ostream* out) {
    *out << c.name;
}

class OverviewBlocked : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(OverviewBlocked, EachEnabledRowAtMostOnceMissingApplicationFirst) {
    OverviewState state;
    state.setMissingTargets(GetParam().missing);
    QStringList found;
    for (const auto& [row, detail] : state.blockedRows(Document().settings(), GetParam().permissions))
        found.append(row.title() + QStringLiteral(": ") + detail);
    EXPECT_EQ(found, GetParam().expected);
}

const Permissions unchecked{false, false, {}};
const Permissions untrusted{false, true, {}};
const Permissions spotifyDenied{true, true, {{Target::spotify, Status::denied()}}};

INSTANTIATE_TEST_SUITE_P(
    Table, OverviewBlocked,
    ::testing::Values(
        BlockedCase{"nothing known", {}, unchecked, {}},
        // A missing application blocks before any check; a disabled row is never blocked.
        BlockedCase{"missing before any check",
                    {"org.example.notes", "org.example.missing"},
                    unchecked,
                    {"Notes: Required application unavailable", "Intro: Required application unavailable"}},
        BlockedCase{"untrusted", {}, untrusted, {"Notes: Accessibility required", "Intro: Accessibility required"}},
        BlockedCase{"missing wins over permission",
                    {"org.example.notes"},
                    untrusted,
                    {"Notes: Required application unavailable", "Intro: Required application unavailable"}},
        BlockedCase{"automation denied", {}, spotifyDenied, {"Spotify Play: Automation approval required"}},
        BlockedCase{
            "the unchecked trust hides the denial too", {}, Permissions{false, false, spotifyDenied.statuses}, {}}),
    [](const auto& info) { return caseName(QString::fromUtf8(info.param.name)); });

struct HandoffCase {
    const char* name;
    Permissions permissions;
    std::optional<bool> returnToZEDI;
    std::optional<bool> restoreOutput;
    bool stopEnabled;
    bool expected;
};

void PrintTo(const HandoffCase& c, std::ostream* out) {
    *out << c.name;
}

class OverviewHandoff : public ::testing::TestWithParam<HandoffCase> {};

TEST_P(OverviewHandoff, NeedsAccessibilityOnlyForAnEnabledStopThatRestoresTheOutput) {
    const auto& c = GetParam();
    VarnelSettings settings;
    settings.mappings = {standard(QStringLiteral("/stop"), Action::keynoteStopCompatibility, !c.stopEnabled)};
    if (c.returnToZEDI)
        settings.setReturnToZEDIAfterPresentation(*c.returnToZEDI);
    if (c.restoreOutput)
        settings.setRestoreZEDIExternalOutput(*c.restoreOutput);
    EXPECT_EQ(OverviewState::needsHandoffPermission(settings, c.permissions), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, OverviewHandoff,
                         ::testing::Values(HandoffCase{"all hold", untrusted, std::nullopt, true, true, true},
                                           HandoffCase{"restore absent", untrusted, std::nullopt, std::nullopt, true,
                                                       false},
                                           HandoffCase{"return off", untrusted, false, true, true, false},
                                           HandoffCase{"never checked", unchecked, true, true, true, false},
                                           HandoffCase{"trusted", Permissions{true, true, {}}, true, true, true, false},
                                           HandoffCase{"stop disabled", untrusted, true, true, false, false}),
                         [](const auto& info) { return caseName(QString::fromUtf8(info.param.name)); });

TEST(OverviewDerived, AGuidedStopDoesNotNeedTheHandoffRow) {
    VarnelSettings settings;
    settings.mappings = {standard(QStringLiteral("/next"), Action::keynoteNext)};
    settings.setRestoreZEDIExternalOutput(true);
    settings.setSequences({sequence(QStringLiteral("S"), QStringLiteral("/s"),
                                    {SequenceStep{standard(QStringLiteral("/s"), Action::keynoteStop)}})});
    EXPECT_FALSE(OverviewState::needsHandoffPermission(settings, untrusted));
}

// The card lists a few rows and says how many more there are; the user can list them all and go back.
TEST(OverviewDerived, TheAttentionCardListsAFewRowsUntilAllAreAskedFor) {
    OverviewState state;
    QList<OverviewState::AttentionRow> rows;
    const auto row = [](int n) {
        OverviewState::AttentionRow made;
        made.title = QStringLiteral("Row %1").arg(n);
        return made;
    };
    for (int n = 0; n < 5; ++n)
        rows.append(row(n));
    EXPECT_EQ(state.listedAttention(rows), rows);
    EXPECT_EQ(state.attentionToggleTitle(rows), std::nullopt);

    for (int n = 5; n < 128; ++n)
        rows.append(row(n));
    EXPECT_EQ(state.listedAttention(rows), rows.mid(0, OverviewState::attentionShown));
    EXPECT_EQ(state.attentionToggleTitle(rows), QStringLiteral("Show All 128 (123 More)"));
    state.setShowsAllAttention(true);
    EXPECT_EQ(state.listedAttention(rows), rows);
    EXPECT_EQ(state.attentionToggleTitle(rows), QStringLiteral("Show Fewer"));
}

TEST(OverviewDerived, AttentionRowsWithTheirOneFix) {
    Document d;
    auto settings = d.settings();
    settings.setRestoreZEDIExternalOutput(true);
    OverviewState state;
    state.setMissingTargets({"org.example.notes"});
    const auto rows = state.attentionRows(settings, spotifyDenied);
    struct Expected {
        const char* title;
        QString detail;
        Action_ action;
    };
    const std::vector<Expected> expected{
        {"Say Hello", QStringLiteral("Local approval required \u00B7 /hello"), Action_::reviewScript},
        {"Intro", QStringLiteral("Review scripts in this mapping \u00B7 /intro"), Action_::viewMapping},
        {"Spotify Play", QStringLiteral("Automation approval required"), Action_::managePermissions},
        {"Notes", QStringLiteral("Required application unavailable"), Action_::viewMapping},
        {"Intro", QStringLiteral("Required application unavailable"), Action_::viewMapping},
    };
    ASSERT_EQ(rows.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows[qsizetype(i)].title, QLatin1String(expected[i].title)) << i;
        EXPECT_EQ(rows[qsizetype(i)].detail, expected[i].detail) << i;
        EXPECT_EQ(rows[qsizetype(i)].action, expected[i].action) << i;
    }
    EXPECT_EQ(rows[0].script, d.waitingScript);
    EXPECT_EQ(rows[1].mappingID, d.waitingSequence.id);
    EXPECT_EQ(rows[3].mappingID, d.notes.id);
    // The counts come from the same pass.
    const auto readiness = state.readiness(settings, spotifyDenied);
    EXPECT_EQ(readiness.enabled, OverviewState::enabledRows(settings).size());
    EXPECT_EQ(readiness.waiting, 2);
    EXPECT_EQ(readiness.blocked, 3);

    // Untrusted with the output restored: the handoff row comes last.
    const auto untrustedRows = state.attentionRows(settings, untrusted);
    EXPECT_EQ(untrustedRows.back().title, QStringLiteral("Display Handoff"));
    EXPECT_EQ(untrustedRows.back().detail, QStringLiteral("External ZEDI output restoration requires Accessibility."));
    EXPECT_EQ(untrustedRows.back().action, Action_::managePermissions);
}

// A part of the stored show that was not loaded is in the document but in no table: the Overview counts none of its
// rows as enabled, waiting or blocked, and its first attention row says what was left out and why.
struct LeftOutCase {
    const char* name;
    SettingsStore::NotLoaded::Part part;
    qsizetype enabled;
    qsizetype waiting;
    qsizetype blocked;
    QStringList attention;
};

void PrintTo(const LeftOutCase& c, std::ostream* out) {
    *out << c.name;
}

class OverviewLeftOut : public ::testing::TestWithParam<LeftOutCase> {};

TEST_P(OverviewLeftOut, CountsNoneOfItsRowsAndSaysWhy) {
    OverviewState state;
    state.setMissingTargets({"org.example.notes"});
    const QString reason = QStringLiteral("This show has 2000 entries; Quorvel keeps at most 128.");
    const auto readiness =
        state.readiness(Document().settings(), spotifyDenied, {{GetParam().part, reason, QStringLiteral("/kept")}});
    EXPECT_EQ(readiness.enabled, GetParam().enabled);
    EXPECT_EQ(readiness.waiting, GetParam().waiting);
    EXPECT_EQ(readiness.blocked, GetParam().blocked);
    QStringList titles;
    for (const auto& row : readiness.attention)
        titles.append(row.title);
    EXPECT_EQ(titles, GetParam().attention);
    ASSERT_FALSE(readiness.attention.isEmpty());
    EXPECT_EQ(readiness.attention.first().detail, reason);
    EXPECT_EQ(readiness.attention.first().action, Action_::showNotLoaded);
    EXPECT_EQ(readiness.attention.first().list, OverviewState::AttentionRow::List::notLoaded);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, OverviewLeftOut,
    ::testing::Values(LeftOutCase{"GuidedActions",
                                  SettingsStore::NotLoaded::Part::visualActions,
                                  5,
                                  2,
                                  2,
                                  {"Guided actions not loaded", "Say Hello", "Intro", "Spotify Play", "Intro"}},
                      LeftOutCase{"LocalActions",
                                  SettingsStore::NotLoaded::Part::localActions,
                                  4,
                                  1,
                                  3,
                                  {"Local actions not loaded", "Intro", "Spotify Play", "Notes", "Intro"}},
                      LeftOutCase{"Sequences",
                                  SettingsStore::NotLoaded::Part::sequences,
                                  5,
                                  1,
                                  2,
                                  {"Sequences not loaded", "Say Hello", "Spotify Play", "Notes"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OverviewDerived, RecentIsTheFiveNewestCues) {
    QList<CueActivity> cues;
    for (int i = 0; i < 7; ++i) {
        CueActivity cue;
        cue.address = QStringLiteral("/c/%1").arg(i);
        cues.append(cue);
    }
    const auto recent = OverviewState::recent(cues);
    ASSERT_EQ(recent.size(), 5);
    EXPECT_EQ(recent.front().address, QStringLiteral("/c/0"));
    EXPECT_EQ(recent.back().address, QStringLiteral("/c/4"));
    EXPECT_EQ(OverviewState::recent(cues.mid(0, 5)).size(), 5);
    EXPECT_TRUE(OverviewState::recent({}).isEmpty());
}

// Counts every look-up.
class CountingApplications final : public Applications {
public:
    std::map<QString, int> lookups;
    std::set<QString> installed;
    std::optional<QString> applicationLocation(const QString& id) override {
        ++lookups[id];
        if (installed.count(id))
            return QStringLiteral("/usr/share/applications/") + id + QStringLiteral(".desktop");
        return std::nullopt;
    }
};

TEST(OverviewDerived, MissingTargetsAreLookedUpOnceEach) {
    VarnelSettings settings;
    settings.mappings = {standard(QStringLiteral("/a"), Action::spotifyPlay),
                         standard(QStringLiteral("/b"), Action::spotifyPause),
                         standard(QStringLiteral("/c"), Action::keynoteNext)};
    CountingApplications workspace;
    workspace.installed = {"libreoffice-impress"};
    EXPECT_EQ(OverviewState::findMissingTargets(OverviewState::targetIDs(settings), workspace),
              std::set<QString>{"com.spotify.client"});
    EXPECT_EQ(workspace.lookups, (std::map<QString, int>{{"com.spotify.client", 1}, {"libreoffice-impress", 1}}));
}

TEST(OverviewDerived, PermissionTileTexts) {
    // The Settings row's words.
    EXPECT_EQ(OverviewState::accessibilityLabel(unchecked), QStringLiteral("Accessibility \u00B7 Not checked"));
    EXPECT_EQ(OverviewState::accessibilityLabel(untrusted), QStringLiteral("Accessibility \u00B7 Off"));
    EXPECT_EQ(OverviewState::accessibilityLabel(Permissions{false, true, {}, false}),
              QStringLiteral("Accessibility \u00B7 Not running"));
    EXPECT_EQ(OverviewState::accessibilityLabel(Permissions{true, true, {}}),
              QStringLiteral("Accessibility \u00B7 On"));
    using Standing = OverviewState::Standing;
    EXPECT_EQ(OverviewState::accessibilityStanding(unchecked), Standing::unknown);
    EXPECT_EQ(OverviewState::accessibilityStanding(untrusted), Standing::attention);
    EXPECT_EQ(OverviewState::accessibilityStanding(Permissions{false, true, {}, false}), Standing::problem);
    EXPECT_EQ(OverviewState::accessibilityStanding(Permissions{true, true, {}}), Standing::good);
    using Status = ProductPermissions::Status;
    const auto spotify = [](Status status) {
        return Permissions{true, true, {{ProductPermissions::Target::spotify, status}}};
    };
    EXPECT_EQ(OverviewState::spotifyStanding(unchecked), Standing::unknown);
    EXPECT_EQ(OverviewState::spotifyStanding(spotify(Status::appNotRunning())), Standing::unknown);
    EXPECT_EQ(OverviewState::spotifyStanding(spotify(Status::allowed())), Standing::good);
    EXPECT_EQ(OverviewState::spotifyStanding(spotify(Status::timedOut())), Standing::attention);
    const auto both = [](Status spotifyStatus, Status impressStatus) {
        return Permissions{true,
                           true,
                           {{ProductPermissions::Target::spotify, spotifyStatus},
                            {ProductPermissions::Target::keynote, impressStatus}}};
    };
    EXPECT_EQ(OverviewState::automationStanding(both(Status::allowed(), Status::allowed())), Standing::good);
    EXPECT_EQ(OverviewState::automationStanding(both(Status::allowed(), Status::notAccepting())), Standing::attention);
    EXPECT_EQ(OverviewState::automationStanding(both(Status::appNotRunning(), Status::appNotRunning())),
              Standing::unknown);
    EXPECT_EQ(OverviewState::automationStanding(both(Status::denied(), Status::allowed())), Standing::problem);
    // The checker's summary names each application itself.
    const QString line = QStringLiteral("Spotify \u00B7 Reachable over MPRIS \u00B7 Impress \u00B7 Connected");
    EXPECT_EQ(OverviewState::automationLine(line), line);
}

struct ReceiverCase {
    VarnelModel::Listener listener;
    std::optional<QString> error;
    const char* label;
    ReceiverCardState::Tone tone;
    const char* button;
    bool enabled;
};

class ReceiverStatus : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(ReceiverStatus, AnErrorWinsOverTheListener) {
    const auto& c = GetParam();
    const auto status = ReceiverCardState::status(c.listener, c.error);
    EXPECT_EQ(status.label, QLatin1String(c.label));
    EXPECT_EQ(status.tone, c.tone);
    EXPECT_EQ(ReceiverCardState::buttonTitle(c.listener), QLatin1String(c.button));
    EXPECT_EQ(ReceiverCardState::buttonEnabled(c.listener), c.enabled);
}

using L = VarnelModel::Listener;
using T = ReceiverCardState::Tone;
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiverStatus,
    ::testing::Values(ReceiverCase{L::stopped, std::nullopt, "Stopped", T::secondary, "Start Receiver", true},
                      ReceiverCase{L::listening, std::nullopt, "Listening", T::success, "Stop Receiver", true},
                      ReceiverCase{L::stopping, std::nullopt, "Stopping", T::secondary, "Stop Receiver", false},
                      ReceiverCase{L::listening, QStringLiteral("Receive UDP: down."), "Receiver error", T::error,
                                   "Stop Receiver", true},
                      ReceiverCase{L::stopped, QStringLiteral("Bind 127.0.0.1:9000: Address already in use."),
                                   "Receiver error", T::error, "Start Receiver", true}),
    [](const auto& info) { return caseName(info.index, QString::fromUtf8(info.param.label)); });

TEST(ReceiverCard, ThePortIsPlainDigits) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ReceiverCardState::portText(9000), QStringLiteral("9000"));
    EXPECT_EQ(ReceiverCardState::portText(65535), QStringLiteral("65535"));
    QLocale::setDefault(QLocale::c());
}

// The review approves only the copy it captured.
class ScriptReview : public ModelTest {};

TEST_F(ScriptReview, ApprovesTheUnchangedCopyAndRefusesAChangedOrDeletedOne) {
    const LocalAction stored = script(QStringLiteral("Say Hello"), QStringLiteral("/hello"), true);
    VarnelSettings settings;
    settings.setLocalActions({stored});
    store(settings);
    makeModel();

    OverviewState state;
    state.openReview(model->settings().localActions().front());
    ASSERT_TRUE(state.approve(*model));
    EXPECT_EQ(state.approval(), std::nullopt);
    EXPECT_TRUE(model->settings().localActions().front().isApproved());
    EXPECT_TRUE(OverviewState::waiting(model->settings()).isEmpty());

    // Edited after the review opened.
    auto edited = model->settings().localActions().front();
    state.openReview(edited);
    edited.setSource(QStringLiteral("rm -rf ~"));
    edited.setEnabled(false); // the editor saves an unapproved script disabled
    model->saveLocalAction(edited);
    EXPECT_FALSE(state.approve(*model));
    EXPECT_EQ(state.approvalError(), QStringLiteral("This script changed. Close the review and open it again."));
    ASSERT_TRUE(state.approval());
    EXPECT_FALSE(model->settings().localActions().front().isApproved());
    // A second try with the same copy is refused again; reopening starts without the old message.
    EXPECT_FALSE(state.approve(*model));
    state.openReview(model->settings().localActions().front());
    EXPECT_TRUE(state.approvalError().isEmpty());

    // Deleted after the review opened.
    model->deleteLocalAction(edited.id());
    EXPECT_FALSE(state.approve(*model));
    EXPECT_EQ(state.approvalError(), QStringLiteral("This script changed. Close the review and open it again."));
    state.closeReview();
    EXPECT_EQ(state.approval(), std::nullopt);
    EXPECT_TRUE(state.approvalError().isEmpty());
}

} // namespace

namespace {

// Where the desktop asks before keys may be sent, a key mapping (or a sequence with a key step) is blocked until
// keyboard control is on, and the tile names it as Settings does; where keys need nothing, nothing of it shows.
TEST(OverviewKeyboard, KeyMappingsWaitForKeyboardControlWhereTheDesktopAsksFirst) {
    VisualAction blackout(QStringLiteral("Blackout"), QStringLiteral("/blackout"), QStringLiteral("org.example.vlc"),
                          VisualAction::Keyboard{RecordedShortcut{11, 0x100000, QStringLiteral("⌘B")}});
    blackout.enabled = true;
    VarnelSettings settings;
    settings.mappings.clear();
    settings.setVisualActions({blackout, menuItem(QStringLiteral("Notes"), QStringLiteral("org.example.notes"))});
    settings.setSequences(
        {sequence(QStringLiteral("Show"), QStringLiteral("/show"),
                  {SequenceStep{SequenceStep::Wait{QUuid::createUuid(), 10}}, SequenceStep{blackout}})});
    const auto blocked = [&](const Permissions& permissions) {
        QStringList found;
        for (const auto& [row, detail] : OverviewState().blockedRows(settings, permissions))
            found.append(row.title() + QStringLiteral(": ") + detail);
        return found;
    };
    using Standing = OverviewState::Standing;

    Permissions x11{true, true, {}};
    EXPECT_EQ(blocked(x11), QStringList());
    EXPECT_EQ(OverviewState::keyboardLabel(x11), std::nullopt);

    KeyboardControl off;
    off.status = QStringLiteral("Off");
    off.standing = KeyboardControl::Standing::attention;
    off.blockedDetail = QStringLiteral("Keyboard control required");
    Permissions gnome{false, true, {}, true, off};
    EXPECT_EQ(blocked(gnome), (QStringList{"Blackout: Keyboard control required", "Notes: Accessibility required",
                                           "Show: Keyboard control required"}));
    EXPECT_EQ(OverviewState::keyboardLabel(gnome), QStringLiteral("Keyboard control \u00B7 Off"));
    EXPECT_EQ(OverviewState::keyboardStanding(gnome), Standing::attention);

    KeyboardControl on;
    on.status = QStringLiteral("On");
    on.standing = KeyboardControl::Standing::good;
    on.keysAvailable = true;
    gnome.keyboard = on;
    gnome.accessibility = true;
    EXPECT_EQ(blocked(gnome), QStringList());
    EXPECT_EQ(OverviewState::keyboardLabel(gnome), QStringLiteral("Keyboard control \u00B7 On"));
    EXPECT_EQ(OverviewState::keyboardStanding(gnome), Standing::good);
}

} // namespace
