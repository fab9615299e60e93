/*
 * Checks the edits made to the mappings: duplicating, saving, approving, enabling, deleting and
 * composing, and the search for a free address. A test stores a settings document, builds the
 * model over it with start and then edits through the model. Accepted edits are compared with the
 * settings, the lookup tables and the number of writes to the store, while refused ones go through
 * expectRefused, which also checks that nothing changed. Standard mappings, guided actions,
 * scripts and sequences sit in four lists but share one space of addresses. An entry can move from
 * one list to another and must keep its id when it does.
 */
#include "VarnelModelFixture.hpp"

#include "Engine/MappingRow.hpp"

#include "VarnelCore/Text.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The defaults give a script that may be saved as it is, disabled and unapproved. Enabled without
// approved is possible too: that is the draft which saving must refuse.
LocalAction script(const QString& address, bool enabled = false, bool approved = false) {
    LocalAction action;
    action.setName(QStringLiteral("Lights"));
    action.setAddress(address);
    action.setSource(QStringLiteral("display dialog \"hi\""));
    if (approved)
        action.approve();
    action.setEnabled(enabled);
    return action;
}

VisualAction keyboard(const QString& address) {
    return VisualAction(QStringLiteral("Next"), address, QStringLiteral("com.example.app"),
                        VisualAction::Keyboard{RecordedShortcut{124, 0, QStringLiteral("→")}});
}

// The display name is set outright, so that the title a duplicate starts from is known to the test
// instead of coming from the action.
Mapping named(const QString& address, const QString& name) {
    Mapping mapping(address, Action::keynoteNext);
    mapping.displayName = name;
    return mapping;
}

SequenceMapping sequenceAt(const QString& address, QList<SequenceStep> steps) {
    SequenceMapping sequence;
    sequence.name = QStringLiteral("Show");
    sequence.address = address;
    sequence.steps = std::move(steps);
    return sequence;
}

// A fresh id on each call keeps two waits from being the same step, as the steps of a sequence
// must be distinct.
SequenceStep::Wait wait() {
    return SequenceStep::Wait{QUuid::createUuid(), 10};
}

// Turns the outcome into a text that can be compared with the expected sentence. An accepted edit
// gives a text no refusal uses, so the comparison fails with a readable message. Only
// InvalidSettings counts as a refusal; another exception passes through and fails the test.
QString refusal(const std::function<void()>& edit) {
    try {
        edit();
    } catch (const InvalidSettings& error) {
        return error.message();
    }
    return QStringLiteral("(accepted)");
}

// A model over a stored document the test arranges; a refused edit must leave the document and the store alone.
class MappingEdits : public ModelTest {
protected:
    // The document must be stored before the model is made, since the model is built over what it
    // finds there. The writes are counted from after that, so writes() tells only what the test's
    // own edits caused.
    void start(const VarnelSettings& settings) {
        store(settings);
        makeModel();
        writesBefore = desktop.keyValueStore().writeCount();
    }
    void start() { start(VarnelSettings()); }

    // Takes its own count of writes instead of using writesBefore, so it also works after edits
    // that were accepted and did write.
    void expectRefused(const std::function<void()>& edit, const QString& sentence) {
        const VarnelSettings before = model->settings();
        const int writes = desktop.keyValueStore().writeCount();
        EXPECT_EQ(refusal(edit), sentence);
        EXPECT_EQ(model->settings(), before);
        // Equal settings alone would not show that an edit had been written and then taken back;
        // the unchanged count does.
        EXPECT_EQ(desktop.keyValueStore().writeCount(), writes);
    }

    // Reads the store and not the model, for checks on the saved form, such as whether a key is
    // present at all. A document has to be stored first, because the result is dereferenced.
    QJsonObject storedJson() {
        return QJsonDocument::fromJson(*VarnelModel::storedDocument(desktop.keyValueStore())).object();
    }
    int writes() { return desktop.keyValueStore().writeCount() - writesBefore; }

    int writesBefore = 0;
};

// Names and addresses of duplicates.

struct DuplicateCase {
    const char* name;
    QString title;
    QString address;
    QString copyName;
    QString copyAddress;
};

class DuplicateNaming : public MappingEdits, public ::testing::WithParamInterface<DuplicateCase> {};

// A sequence row, because its stored entry stays as it is: the row may carry a title no stored entry could have.
TEST_P(DuplicateNaming, CutsOnWholeCharactersWithinTheByteLimits) {
    const auto& param = GetParam();
    VarnelSettings settings;
    auto stored = sequenceAt(param.address, {Mapping(QStringLiteral("/step"), Action::keynoteNext)});
    settings.setSequences({stored});
    start(settings);
    // The shown row and the stored entry differ only in the name. The copy must take its name from
    // the row, while the stored entry stays untouched.
    auto shown = stored;
    shown.name = param.title;
    const QUuid id = model->duplicateMapping(MappingRow(shown));
    const auto sequences = model->settings().sequences();
    ASSERT_EQ(sequences.size(), 2);
    EXPECT_EQ(sequences.front(), stored);
    const auto& copy = sequences.back();
    EXPECT_EQ(copy.id, id);
    EXPECT_EQ(copy.name, param.copyName);
    EXPECT_EQ(copy.address, param.copyAddress);
    // The limit counts UTF-8 bytes, not characters. " (Copy)" takes 7 of the 128, which leaves 121
    // for the title.
    EXPECT_LE(Text::utf8Length(copy.name), 128);
}

// These 120 letters leave one byte free of the 121 a title may keep, so a two-byte letter after
// them no longer fits and must go as a whole.
const QString a120(120, u'a');
// 224 bytes, one short of the 225 that an address keeps before "-copy". A two-byte letter after it
// would end at 226, so it is dropped.
const QString slash224 = QStringLiteral("/") + QString(223, u'b');

// In the accent case the plain e would fit as byte 121 but its accent would not, so both go. The
// flag has two halves of 4 bytes: after 115 letters the first would end at 119 and the second at
// 123, so neither is kept. Cutting by bytes or by code points alone would leave a broken character
// or half a flag.
INSTANTIATE_TEST_SUITE_P(
    Table, DuplicateNaming,
    ::testing::Values(
        DuplicateCase{"Short", "Go", "/show/go", "Go (Copy)", "/show/go-copy"},
        DuplicateCase{"LongTitle", QString(130, u'a'), "/t", QString(121, u'a') + " (Copy)", "/t-copy"},
        DuplicateCase{"TitleOf121", QString(121, u'a'), "/t", QString(121, u'a') + " (Copy)", "/t-copy"},
        DuplicateCase{"TwoByteLetterAcross121", a120 + QStringLiteral("é"), "/t", a120 + " (Copy)", "/t-copy"},
        DuplicateCase{"AccentKeptWithItsLetter", a120 + QStringLiteral("e\u0301"), "/t", a120 + " (Copy)", "/t-copy"},
        DuplicateCase{"FlagKeptWhole", a120.left(115) + QStringLiteral("\U0001F1E9\U0001F1EA"), "/t",
                      a120.left(115) + " (Copy)", "/t-copy"},
        DuplicateCase{"EmptyTitle", "", "/t", " (Copy)", "/t-copy"},
        DuplicateCase{"LongAddress", "Go", QStringLiteral("/") + QString(240, u'b'), "Go (Copy)",
                      QStringLiteral("/") + QString(224, u'b') + "-copy"},
        DuplicateCase{"TwoByteLetterAcross225", "Go", slash224 + QStringLiteral("é"), "Go (Copy)", slash224 + "-copy"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MappingEdits, ASecondDuplicateTakesTheNextFreeAddress) {
    VarnelSettings settings;
    settings.mappings = {named(QStringLiteral("/show/go"), QStringLiteral("Go"))};
    start(settings);
    const MappingRow row(settings.mappings.front());
    model->duplicateMapping(row);
    // The same row serves twice, as the original is still stored unchanged. The first copy took
    // "/show/go-copy", so the second has to move on to "/show/go-copy-2".
    model->duplicateMapping(row);
    const auto& mappings = model->settings().mappings;
    ASSERT_EQ(mappings.size(), 3);
    EXPECT_EQ(mappings[2].address, QStringLiteral("/show/go-copy-2"));
    // Only addresses must be unique: both copies carry the name "Go (Copy)".
    EXPECT_EQ(mappings[2].displayName, QStringLiteral("Go (Copy)"));
    EXPECT_EQ(writes(), 2);
}

TEST_F(MappingEdits, DuplicatesOfEachKind) {
    VarnelSettings settings;
    settings.mappings = {named(QStringLiteral("/go"), QStringLiteral("Go"))};
    settings.setVisualActions({keyboard(QStringLiteral("/next"))});
    const auto step = script(QStringLiteral("/show"), false, false);
    settings.setSequences({sequenceAt(QStringLiteral("/show"), {step, wait()})});
    auto sequence = settings.sequences().front();
    // The script inside is not approved, and a sequence may be enabled only when its scripts are,
    // so it is stored disabled.
    sequence.enabled = false;
    settings.setSequences({sequence});
    start(settings);

    model->duplicateMapping(MappingRow(settings.mappings.front()));
    // A standard copy comes out enabled, whereas the guided copy below does not; the two kinds
    // must not be brought to one rule by accident.
    EXPECT_TRUE(model->settings().mappings.back().enabled());

    const QUuid visualID = model->duplicateMapping(MappingRow(settings.visualActions().front()));
    const auto visualCopy = model->settings().visualActions().back();
    EXPECT_EQ(visualCopy.id, visualID);
    EXPECT_FALSE(visualCopy.enabled);
    EXPECT_EQ(visualCopy.name, QStringLiteral("Next (Copy)"));
    EXPECT_EQ(visualCopy.address, QStringLiteral("/next-copy"));

    const QUuid sequenceID = model->duplicateMapping(MappingRow(sequence));
    const auto sequences = model->settings().sequences();
    ASSERT_EQ(sequences.size(), 2);
    EXPECT_EQ(sequences.front(), sequence);
    const auto& copy = sequences.back();
    EXPECT_EQ(copy.id, sequenceID);
    EXPECT_FALSE(copy.enabled);
    EXPECT_EQ(copy.address, QStringLiteral("/show-copy"));
    ASSERT_EQ(copy.steps.size(), 2);
    // Steps get new ids, so original and copy have none in common. A script among them also moves
    // to the address of the copy, because it carries the address of the sequence it belongs to.
    EXPECT_NE(copy.steps[0].id(), step.id());
    EXPECT_EQ(copy.steps[0].script()->address(), QStringLiteral("/show-copy"));
    EXPECT_NE(copy.steps[1].id(), sequence.steps[1].id());
}

TEST_F(MappingEdits, DuplicatingAScriptNeedsItsStoredCopy) {
    VarnelSettings settings;
    const auto stored = script(QStringLiteral("/lights"));
    settings.setLocalActions({stored});
    start(settings);

    auto edited = stored;
    edited.setSource(QStringLiteral("beep"));
    const QString stale =
        QStringLiteral("Save your script edits and approve any changed enabled script before duplicating.");
    expectRefused([&] { model->duplicateMapping(MappingRow(edited)); }, stale);
    // The source is the same here and only the approval differs. That is still not the stored
    // copy, so the row is refused just like one with an edited source.
    auto approvedSince = stored;
    approvedSince.approve();
    expectRefused([&] { model->duplicateMapping(MappingRow(approvedSince)); }, stale);

    // The refused attempts left nothing behind: the untouched row gives exactly one new script,
    // and it takes the plain "-copy" address without a number.
    const QUuid id = model->duplicateMapping(MappingRow(stored));
    const auto scripts = model->settings().localActions();
    ASSERT_EQ(scripts.size(), 2);
    EXPECT_EQ(scripts.back().id(), id);
    EXPECT_EQ(scripts.back().name(), QStringLiteral("Lights (Copy)"));
    EXPECT_EQ(scripts.back().address(), QStringLiteral("/lights-copy"));
    EXPECT_FALSE(scripts.back().enabled());
    EXPECT_FALSE(scripts.back().isApproved());
}

// The composer can turn a row into another kind under the same id while the page still shows the old row.
struct StaleDuplicate {
    const char* name;
    // Both sides are functions of the id, not finished values, because the stored entry and the
    // stale row must share the one id that the test creates.
    VarnelSettings (*stored)(const QUuid& id);
    MappingRow (*staleRow)(const QUuid& id);
    // GoogleTest uses this to print the parameter; without it a failure would show the bytes of
    // the struct.
    friend void PrintTo(const StaleDuplicate& value, std::ostream* out) { *out << value.name; }
};

class StaleDuplicates : public MappingEdits, public ::testing::WithParamInterface<StaleDuplicate> {};

TEST_P(StaleDuplicates, NeverReviveTheConvertedEntry) {
    const QUuid id = QUuid::createUuid();
    const VarnelSettings stored = GetParam().stored(id);
    start(stored);
    const QUuid copyID = model->duplicateMapping(GetParam().staleRow(id));

    const auto rows = MappingRow::all(model->settings());
    // Putting the stale row back into its old list would leave two entries with this id, one of
    // each kind. Exactly one row may have it, and exactly one the id of the copy.
    EXPECT_EQ(std::count_if(rows.cbegin(), rows.cend(), [&id](const MappingRow& r) { return r.id() == id; }), 1);
    EXPECT_EQ(std::count_if(rows.cbegin(), rows.cend(), [&copyID](const MappingRow& r) { return r.id() == copyID; }),
              1);
    EXPECT_EQ(rows.size(), MappingRow::all(stored).size() + 1);
    // Nothing answers at the stale row's old address any more; the converted entry keeps its own.
    EXPECT_FALSE(model->table().contains(QStringLiteral("/go")));
    EXPECT_FALSE(model->visualTable().contains(QStringLiteral("/go")));
    // Which table holds the converted entry depends on the direction of the case, so either will
    // do.
    EXPECT_TRUE(model->table().contains(QStringLiteral("/went")) || model->visualTable().contains("/went"));
    EXPECT_EQ(writes(), 1);
}

INSTANTIATE_TEST_SUITE_P(Directions, StaleDuplicates,
                         ::testing::Values(StaleDuplicate{"StandardNowGuided",
                                                          [](const QUuid& id) {
                                                              VarnelSettings settings;
                                                              // Default settings bring example mappings along.
                                                              // They are cleared here so that the guided entry is
                                                              // the only row before the copy is made.
                                                              settings.mappings = {};
                                                              auto guided = keyboard(QStringLiteral("/went"));
                                                              guided.id = id;
                                                              settings.setVisualActions({guided});
                                                              return settings;
                                                          },
                                                          [](const QUuid& id) {
                                                              auto stale =
                                                                  named(QStringLiteral("/go"), QStringLiteral("Go"));
                                                              stale.id = id;
                                                              return MappingRow(stale);
                                                          }},
                                           StaleDuplicate{"GuidedNowStandard",
                                                          [](const QUuid& id) {
                                                              VarnelSettings settings;
                                                              auto standard =
                                                                  named(QStringLiteral("/went"), QStringLiteral("Go"));
                                                              standard.id = id;
                                                              settings.mappings = {standard};
                                                              settings.setVisualActions({});
                                                              return settings;
                                                          },
                                                          [](const QUuid& id) {
                                                              auto stale = keyboard(QStringLiteral("/go"));
                                                              stale.id = id;
                                                              return MappingRow(stale);
                                                          }}),
                         [](const auto& info) { return std::string(info.param.name); });

// One accented address in its composed and decomposed forms is one address to every edit.
const QString composedCafe = QStringLiteral("/caf\u00E9");
// The accent is a code point of its own here, so this string has 6 QChars and the composed one 5.
// A plain comparison of the two would find no clash.
const QString decomposedCafe = QStringLiteral("/cafe\u0301");

struct UnicodeClash {
    const char* name;
    // Takes the model as an argument because the cases are listed before a model exists; the test
    // passes its own.
    std::function<void(VarnelModel&)> edit;
    const char* sentence;
    friend void PrintTo(const UnicodeClash& value, std::ostream* out) { *out << value.name; }
};

class UnicodeClashes : public MappingEdits, public ::testing::WithParamInterface<UnicodeClash> {};

// The stored entry has the composed form and each edit brings the decomposed one under a new id,
// so it cannot pass as an update of the stored entry.
TEST_P(UnicodeClashes, AreRefusedWithTheClashSentence) {
    VarnelSettings settings;
    settings.mappings = {named(composedCafe, QStringLiteral("Caf\u00E9"))};
    start(settings);
    expectRefused([&] { GetParam().edit(*model); }, QString::fromUtf8(GetParam().sentence));
}

// The sentence depends on the kind being saved, though the clash is the same. The sequence needs
// its wait: with the guided step alone it would be stored as a plain guided action and not checked
// as a sequence.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnicodeClashes,
    ::testing::Values(
        UnicodeClash{"StandardMapping",
                     [](VarnelModel& m) { m.saveStandardMapping(named(decomposedCafe, QStringLiteral("Other"))); },
                     "Each OSC address must be unique."},
        UnicodeClash{"Script", [](VarnelModel& m) { m.saveLocalAction(script(decomposedCafe)); },
                     "That OSC address is already in use."},
        UnicodeClash{"GuidedAction", [](VarnelModel& m) { m.saveVisualAction(keyboard(decomposedCafe)); },
                     "That OSC address is already in use."},
        UnicodeClash{"Sequence",
                     [](VarnelModel& m) {
                         m.saveSequence(sequenceAt(decomposedCafe, {wait(), SequenceStep(keyboard(decomposedCafe))}));
                     },
                     "Each mapping needs a unique OSC address and unique actions."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MappingEdits, ASuggestionSkipsTheOtherFormOfAUsedAddress) {
    VarnelSettings settings;
    settings.mappings = {named(composedCafe, QStringLiteral("Caf\u00E9"))};
    start(settings);
    // The two forms are equal only for the comparison. The suggestion keeps the form it was asked
    // for and adds the number to that.
    EXPECT_EQ(model->suggestedAddress(decomposedCafe), decomposedCafe + QStringLiteral("-2"));
}

TEST_F(MappingEdits, EditsOfAMappingThatWentAreRefused) {
    start();
    const Mapping gone(QStringLiteral("/gone"), Action::keynoteNext);
    expectRefused([&] { model->duplicateMapping(MappingRow(gone)); }, QStringLiteral("This mapping no longer exists."));
    expectRefused([&] { model->setMappingEnabled(false, gone.id); }, QStringLiteral("This mapping no longer exists."));
    // Deleting something that is gone is no error, unlike the edits above, since the wanted state
    // is already reached.
    model->deleteStandardMapping(gone.id);
    model->deleteVisualAction(gone.id);
    EXPECT_EQ(writes(), 1); // the guided actions' list is stored as present, even empty
    // A deletion that leaves the settings as they were causes no write, so the count stays at the
    // one from the guided list.
    model->deleteStandardMapping(gone.id);
    EXPECT_EQ(writes(), 1);
}

// Scripts.

TEST_F(MappingEdits, ANewScriptIsSavedOnlyDisabledUntilApproved) {
    start();
    const auto draft = script(QStringLiteral("/lights"), true, false);
    expectRefused([&] { model->saveLocalAction(draft); },
                  QStringLiteral("Approve this script revision before enabling it."));
    auto disabled = draft;
    disabled.setEnabled(false);
    model->saveLocalAction(disabled);
    EXPECT_EQ(model->settings().localActions(), QList<LocalAction>{disabled});
    // A disabled script is in the lookup table all the same; a cue for its address can then be
    // answered as disabled instead of unknown.
    EXPECT_TRUE(model->localTable().contains(QStringLiteral("/lights")));
}

TEST_F(MappingEdits, AScriptAddressMustBeFreeInEveryList) {
    VarnelSettings settings;
    settings.mappings = {named(QStringLiteral("/m"), QStringLiteral("M"))};
    settings.setVisualActions({keyboard(QStringLiteral("/v"))});
    settings.setSequences({sequenceAt(QStringLiteral("/q"), {Mapping(QStringLiteral("/x"), Action::keynoteNext)})});
    const auto existing = script(QStringLiteral("/s"));
    settings.setLocalActions({existing});
    start(settings);
    // One address from each of the four lists. The new script has an id of its own, so even "/s",
    // held by another script, counts as taken.
    for (const auto* address : {"/m", "/v", "/q", "/s"})
        expectRefused([&] { model->saveLocalAction(script(QString::fromLatin1(address))); },
                      QStringLiteral("That OSC address is already in use."));
    // The copy keeps its id, so saving it replaces the stored script, and its own address is not a
    // clash.
    auto renamed = existing;
    renamed.setName(QStringLiteral("Renamed"));
    model->saveLocalAction(renamed);
    EXPECT_EQ(model->settings().localActions().front().name(), QStringLiteral("Renamed"));
}

class ScriptLimit : public MappingEdits, public ::testing::WithParamInterface<int> {};

// The two values lie on either side of the limit. With 127 stored the new script becomes the 128th
// and fits; with 128 there is no room for it.
TEST_P(ScriptLimit, ANewScriptNeedsRoomWhileUpdatesAlwaysFit) {
    const int stored = GetParam();
    VarnelSettings settings;
    QList<LocalAction> scripts;
    for (int i = 0; i < stored; ++i)
        scripts.append(script(QStringLiteral("/script/%1").arg(i)));
    settings.setLocalActions(scripts);
    start(settings);

    // An update replaces an entry and adds none, so it must pass even when the list is full.
    auto update = scripts.front();
    update.setName(QStringLiteral("Updated"));
    model->saveLocalAction(update);
    const auto fresh = script(QStringLiteral("/script/new"));
    if (stored < 128) {
        model->saveLocalAction(fresh);
        EXPECT_EQ(model->settings().localActions().size(), stored + 1);
    } else {
        expectRefused([&] { model->saveLocalAction(fresh); }, QStringLiteral("Use at most 128 local actions."));
        // A duplicate is a new entry too and meets the same limit. The row is taken from the
        // current settings, so it cannot be refused as out of date first.
        expectRefused([&] { model->duplicateMapping(MappingRow(model->settings().localActions().back())); },
                      QStringLiteral("Use at most 128 local actions."));
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, ScriptLimit, ::testing::Values(127, 128),
                         [](const auto& info) { return "Stored" + std::to_string(info.param); });

TEST_F(MappingEdits, ApprovalTakesOnlyTheReviewedRevision) {
    VarnelSettings settings;
    const auto stored = script(QStringLiteral("/lights"), false, false);
    settings.setLocalActions({stored});
    start(settings);

    const QString changed = QStringLiteral("This script changed. Close the review and open it again.");
    // The id stays the same and only the source differs, so finding the script by id is not
    // enough; the whole revision has to match what is stored.
    auto stale = stored;
    stale.setSource(QStringLiteral("do shell script \"rm -rf ~\""));
    expectRefused([&] { model->approveSavedRevision(stale); }, changed);
    EXPECT_FALSE(model->settings().localActions().front().isApproved());
    // A script that is not stored at all gets the same sentence as a changed one.
    expectRefused([&] { model->approveSavedRevision(script(QStringLiteral("/other"))); }, changed);

    model->approveSavedRevision(stored);
    EXPECT_TRUE(model->settings().localActions().front().isApproved());
    EXPECT_TRUE(model->localTable().find(QStringLiteral("/lights"))->isApproved());
    // Approval alone does not switch a script on. It becomes runnable only when it is both
    // approved and enabled, and enabling is accepted now because the approval came first.
    model->setMappingEnabled(true, stored.id());
    EXPECT_TRUE(model->localTable().find(QStringLiteral("/lights"))->isRunnable());

    // A review of the now approved script is stale too: it no longer equals what is stored.
    expectRefused([&] { model->approveSavedRevision(stored); }, changed);
}

TEST_F(MappingEdits, ApprovalRefusesAReviewOfALookAlikeRevision) {
    VarnelSettings settings;
    auto stored = script(QStringLiteral("/lights"));
    // U+037E is the Greek question mark, which looks like a semicolon and becomes one under
    // Unicode normalization. The shell does not treat it as a separator, so this source only
    // echoes, while the one below runs touch as a second command. Addresses are compared without
    // regard to their Unicode form; sources must be compared exactly, or an approval could go to a
    // text nobody was shown.
    stored.setSource(QStringLiteral("echo ok\u037E touch ~/approved"));
    settings.setLocalActions({stored});
    start(settings);

    // What the review showed: the same to a reader, another script to the shell.
    auto shown = stored;
    shown.setSource(QStringLiteral("echo ok; touch ~/approved"));
    expectRefused([&] { model->approveSavedRevision(shown); },
                  QStringLiteral("This script changed. Close the review and open it again."));
    EXPECT_FALSE(model->settings().localActions().front().isApproved());
}

// Enabling.

TEST_F(MappingEdits, EnablingByKind) {
    VarnelSettings settings;
    const auto mapping = named(QStringLiteral("/m"), QStringLiteral("M"));
    settings.mappings = {mapping};
    const auto unapproved = script(QStringLiteral("/s"));
    settings.setLocalActions({unapproved});
    // Two steps, one of them an unapproved script. The sequence has no approval of its own, so
    // enabling it depends on the scripts inside.
    auto sequence = sequenceAt(QStringLiteral("/q"), {script(QStringLiteral("/q")), wait()});
    sequence.enabled = false;
    settings.setSequences({sequence});
    start(settings);

    model->setMappingEnabled(false, mapping.id);
    EXPECT_EQ(model->settings().mappings.front().disabled, true);
    EXPECT_EQ(storedJson()[u"mappings"].toArray()[0].toObject()[u"disabled"], QJsonValue(true));
    model->setMappingEnabled(true, mapping.id);
    // Disabled is either true or absent. Enabling removes the value instead of setting it to
    // false, so the key disappears from the stored document as well.
    EXPECT_EQ(model->settings().mappings.front().disabled, std::nullopt);
    EXPECT_FALSE(storedJson()[u"mappings"].toArray()[0].toObject().contains(u"disabled"));

    expectRefused([&] { model->setMappingEnabled(true, unapproved.id()); },
                  QStringLiteral("Approve this script revision before enabling it."));
    expectRefused([&] { model->setMappingEnabled(true, sequence.id); },
                  QStringLiteral("Review each script before enabling this mapping."));
}

// Composing.

TEST_F(MappingEdits, OneStandardStepReplacesTheSequenceWithAPlainMapping) {
    VarnelSettings settings;
    const auto sequence =
        sequenceAt(QStringLiteral("/q"), {Mapping(QStringLiteral("/x"), Action::keynoteNext), wait()});
    settings.setSequences({sequence});
    settings.mappings = {named(QStringLiteral("/first"), QStringLiteral("First"))};
    start(settings);

    // The draft takes over the id and address of the row, which is what lets the result replace
    // the sequence instead of standing beside it.
    auto draft = MappingRow(sequence).sequenceDraft();
    draft.name = QStringLiteral("Next slide");
    draft.enabled = false;
    // The address of the step does not count: the plain mapping answers at the address of the
    // draft, "/q".
    draft.steps = {Mapping(QStringLiteral("/ignored"), Action::keynoteNext)};
    model->saveSequence(draft);

    EXPECT_TRUE(model->settings().sequences().isEmpty());
    ASSERT_EQ(model->settings().mappings.size(), 2);
    // The entry leaves the list of sequences and joins the standard mappings at the end, behind
    // "/first".
    const auto& plain = model->settings().mappings.back();
    EXPECT_EQ(plain.id, draft.id);
    EXPECT_EQ(plain.displayName, QStringLiteral("Next slide"));
    EXPECT_EQ(plain.address, QStringLiteral("/q"));
    EXPECT_EQ(plain.disabled, true);
    EXPECT_EQ(plain.action, Action::keynoteNext);
    // Removing the sequence and adding the mapping are one write, so the store never holds the
    // entry twice or not at all.
    EXPECT_EQ(writes(), 1);
}

TEST_F(MappingEdits, TwoStepsTurnAMappingIntoASequence) {
    VarnelSettings settings;
    const auto mapping = named(QStringLiteral("/m"), QStringLiteral("M"));
    settings.mappings = {mapping};
    start(settings);

    // The draft of a plain mapping has the mapping as its single step. The wait added next makes
    // two, and from two steps on the entry is kept as a sequence.
    auto draft = MappingRow(mapping).sequenceDraft();
    draft.steps.append(wait());
    model->saveSequence(draft);
    EXPECT_TRUE(model->settings().mappings.isEmpty());
    ASSERT_EQ(model->settings().sequences().size(), 1);
    EXPECT_EQ(model->settings().sequences().front(), draft);
    EXPECT_TRUE(model->sequenceTable().contains(QStringLiteral("/m")));

    // Back to one step: a plain mapping again, under the same identity.
    draft.steps.removeLast();
    model->saveSequence(draft);
    EXPECT_TRUE(model->settings().sequences().isEmpty());
    ASSERT_EQ(model->settings().mappings.size(), 1);
    // The id survives both conversions, so whatever refers to the mapping by its id still finds
    // it.
    EXPECT_EQ(model->settings().mappings.front().id, mapping.id);
}

TEST_F(MappingEdits, OneGuidedStepIsStoredPlainly) {
    start();
    // The step brings its own name and address, "Next" and "/elsewhere". Both must give way to
    // those of the draft, as the stored action is the whole mapping and no longer a step.
    SequenceMapping draft = sequenceAt(QStringLiteral("/g"), {keyboard(QStringLiteral("/elsewhere"))});
    draft.name = QStringLiteral("Forward");
    model->saveSequence(draft);
    const auto visual = model->settings().visualActions();
    ASSERT_EQ(visual.size(), 1);
    EXPECT_EQ(visual.front().id, draft.id);
    EXPECT_EQ(visual.front().name, QStringLiteral("Forward"));
    EXPECT_EQ(visual.front().address, QStringLiteral("/g"));
    EXPECT_TRUE(model->settings().sequences().isEmpty());
}

TEST_F(MappingEdits, AScriptStepIsPlainOnlyUnderItsOwnIdentity) {
    start();
    const auto own = script(QStringLiteral("/own"));
    // A draft made from a script has the script's own id, which is the condition for storing it
    // back as a plain script.
    SequenceMapping draft = MappingRow(own).sequenceDraft();
    draft.name = QStringLiteral("Renamed");
    draft.address = QStringLiteral("/draft");
    model->saveSequence(draft);
    ASSERT_EQ(model->settings().localActions().size(), 1);
    EXPECT_EQ(model->settings().localActions().front().name(), QStringLiteral("Renamed"));
    // Unlike the guided case above, only the name is taken from the draft; the script keeps its
    // own address, and "/draft" is not used.
    EXPECT_EQ(model->settings().localActions().front().address(), QStringLiteral("/own"));
    EXPECT_TRUE(model->settings().sequences().isEmpty());

    // This draft has a new id that differs from the id of its script. It therefore stays a
    // sequence, though it has a single step, and the list of scripts does not grow.
    SequenceMapping other = sequenceAt(QStringLiteral("/other"), {script(QStringLiteral("/other"))});
    other.enabled = false;
    model->saveSequence(other);
    ASSERT_EQ(model->settings().sequences().size(), 1);
    EXPECT_EQ(model->settings().sequences().front().steps.size(), 1);
    EXPECT_EQ(model->settings().localActions().size(), 1);
}

TEST_F(MappingEdits, AnEnabledDraftNeedsEveryScriptReviewed) {
    start();
    SequenceMapping draft = sequenceAt(QStringLiteral("/q"), {script(QStringLiteral("/q")), wait()});
    expectRefused([&] { model->saveSequence(draft); },
                  QStringLiteral("Review each script before enabling this mapping."));
    // The same draft is accepted once it is disabled, so an unreviewed script prevents the
    // enabling and not the saving.
    draft.enabled = false;
    model->saveSequence(draft);
    EXPECT_EQ(model->settings().sequences().size(), 1);
}

TEST_F(MappingEdits, SaveRefusalsPassThroughUntouched) {
    start();
    // The default document contains the examples, so the address of the first one is already
    // taken.
    const auto used = Mapping::examples().front().address;
    expectRefused([&] { model->saveStandardMapping(Mapping(used, Action::keynoteNext)); },
                  QStringLiteral("Each OSC address must be unique."));
    expectRefused([&] { model->saveSequence(sequenceAt(QStringLiteral("/q"), {})); },
                  QStringLiteral("A mapping needs between 1 and 16 distinct actions."));
}

// Suggestions.

TEST_F(MappingEdits, SuggestedAddressesAreFreeAcrossAllLists) {
    VarnelSettings settings;
    // Each list holds the next number in turn. A search that left one list out would stop early at
    // the address held there, for example at "/cue-3" if scripts were forgotten.
    settings.mappings = {named(QStringLiteral("/cue"), QStringLiteral("A"))};
    settings.setVisualActions({keyboard(QStringLiteral("/cue-2"))});
    settings.setLocalActions({script(QStringLiteral("/cue-3"))});
    settings.setSequences({sequenceAt(QStringLiteral("/cue-4"), {Mapping(QStringLiteral("/x"), Action::keynoteNext)})});
    start(settings);
    EXPECT_EQ(model->suggestedAddress(QStringLiteral("/free")), QStringLiteral("/free"));
    // Numbering starts at 2, and 2, 3 and 4 are taken by the other lists, so 5 is the first that
    // is free.
    EXPECT_EQ(model->suggestedAddress(QStringLiteral("/cue")), QStringLiteral("/cue-5"));
    // A number already at the end is not counted up. It is part of the wanted address, and the
    // search adds its own behind it.
    EXPECT_EQ(model->suggestedAddress(QStringLiteral("/cue-2")), QStringLiteral("/cue-2-2"));
    // Asking for a suggestion only reads; the address is not reserved, and the same question gives
    // the same answer until something is saved.
    EXPECT_EQ(writes(), 0);
}

} // namespace
