/*
 * Checks how the model starts from a stored settings document, how it reports log and cue changes,
 * and when the launch check asks for accessibility access. The start-up tests fill the fake
 * key-value store first and call makeModel() afterwards, then compare settings, tables and log. An
 * unreadable document costs the whole settings, while an address clash costs only the table
 * concerned. The activity tests drive cues by a fake clock, and the accessibility tests call a
 * static check that needs no model.
 */
#include "VarnelModelFixture.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <thread>

namespace {

using Listener = VarnelModel::Listener;

const QString fallbackLine = QStringLiteral("Saved settings could not be loaded. Using defaults.");

// Starts from a valid default document, so the given key is the only thing wrong with it. The
// value goes in as raw JSON, which lets a port such as 70000 reach the loader.
QByteArray withTopLevel(const QString& key, const QJsonValue& value) {
    auto object = VarnelSettings().toJsonObject();
    object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Changes only the first mapping's address. Qt's JSON containers are values, so first and mappings
// are copies, and each has to be put back into its parent or the edit would be lost.
QByteArray withFirstMappingAddress(const QString& address) {
    auto object = VarnelSettings().toJsonObject();
    auto mappings = object.value(QStringLiteral("mappings")).toArray();
    auto first = mappings.at(0).toObject();
    first.insert(QStringLiteral("address"), address);
    mappings.replace(0, first);
    object.insert(QStringLiteral("mappings"), mappings);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

using VarnelModelStartUp = ModelTest;

TEST_F(VarnelModelStartUp, NothingStoredGivesTheDefaultDocumentAndItsMappingTable) {
    makeModel();
    EXPECT_EQ(model->settings(), VarnelSettings());
    EXPECT_EQ(model->table().size(), 7);
    for (const auto& mapping : Mapping::examples())
        EXPECT_TRUE(model->table().contains(mapping.address)) << mapping.address.toStdString();
    EXPECT_TRUE(model->localTable().isEmpty());
    EXPECT_TRUE(model->visualTable().isEmpty());
    EXPECT_TRUE(model->sequenceTable().isEmpty());
    EXPECT_TRUE(model->log().isEmpty());
    EXPECT_TRUE(model->cues().isEmpty());
    EXPECT_EQ(model->listener(), Listener::stopped);
    EXPECT_EQ(model->receiverError(), std::nullopt);
    EXPECT_FALSE(model->isActionBusy());
    EXPECT_FALSE(model->isLocalBusy());
    EXPECT_FALSE(model->isQuitting());
    // Starting on an empty store must not save the defaults.
    EXPECT_EQ(desktop.keyValueStore().writeCount(), 0);
}

TEST_F(VarnelModelStartUp, AStoredDocumentIsUsedWhole) {
    VarnelSettings stored;
    stored.port = 9100;
    stored.setRestoreZEDIExternalOutput(true);
    // One mapping fewer than the seven defaults, so the table size of 6 shows that defaults are
    // not merged back into a stored list.
    stored.mappings.removeLast();
    store(stored);
    makeModel();
    EXPECT_EQ(model->settings(), stored);
    EXPECT_EQ(model->table().size(), 6);
    EXPECT_TRUE(model->log().isEmpty());
}

struct UnreadableCase {
    const char* name;
    QByteArray bytes;
};

class VarnelModelUnreadable : public ModelTest, public ::testing::WithParamInterface<UnreadableCase> {};

// A syntax error and a single bad value are treated alike: nothing is salvaged, the seven default
// mappings come back, and one log line without a cue says so.
TEST_P(VarnelModelUnreadable, FallsBackToDefaultsWithOneLineAndKeepsTheStoredBytes) {
    const auto bytes = GetParam().bytes;
    store(bytes);
    makeModel();
    EXPECT_EQ(model->settings(), VarnelSettings());
    EXPECT_EQ(model->table().size(), 7);
    EXPECT_EQ(logTexts(), QStringList{fallbackLine});
    EXPECT_EQ(model->log().front().cueID, std::nullopt);
    // The stored document stays as it was, and its bytes are kept aside for when a save replaces it.
    EXPECT_EQ(VarnelModel::storedDocument(desktop.keyValueStore()), bytes);
    EXPECT_EQ(desktop.keyValueStore().data(VarnelModel::unreadableSettingsKey), bytes);
}

// The first document breaks off inside its array; the others are well-formed JSON with one bad
// value. The ports 0 and 70000 lie on either side of the valid range, and the address "next" has
// no leading slash.
INSTANTIATE_TEST_SUITE_P(
    Documents, VarnelModelUnreadable,
    ::testing::Values(UnreadableCase{"NotJSON", QByteArray("{\"port\": 9000, \"mappings\": [")},
                      UnreadableCase{"PortOutOfRange", withTopLevel(QStringLiteral("port"), 70000)},
                      UnreadableCase{"PortZero", withTopLevel(QStringLiteral("port"), 0)},
                      UnreadableCase{"InvalidMappingAddress", withFirstMappingAddress(QStringLiteral("next"))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VarnelModelStartUp, AnUnreadableDocumentIsKeptAsideOnlyOnce) {
    store(QByteArray("not json"));
    makeModel();
    model.reset();
    // Counted after the first model is gone, so writes from its start-up and its destruction are
    // included. The second model meets the same bytes, and an equal count shows that it does not
    // write the copy again.
    const auto writes = desktop.keyValueStore().writeCount();
    makeModel();
    EXPECT_EQ(desktop.keyValueStore().writeCount(), writes);
}

LocalAction script(const QString& address) {
    LocalAction action;
    action.setName(QStringLiteral("Lights"));
    action.setAddress(address);
    action.setLanguage(LocalAction::Language::shell);
    action.setSource(QStringLiteral("echo lights"));
    action.setEnabled(true);
    return action;
}

// The script takes /script/lights, the guided table then fails on that address as a whole, and the
// sequence can use /show/go. Were the address of the other guided action still reserved, the
// sequence would be refused too and a second line logged.
TEST_F(VarnelModelStartUp, AGuidedActionClashingWithAScriptEmptiesOnlyTheGuidedTable) {
    VarnelSettings stored;
    stored.setLocalActions({script(QStringLiteral("/script/lights"))});
    const VisualAction clashing(QStringLiteral("Notes"), QStringLiteral("/script/lights"),
                                QStringLiteral("com.apple.Notes"), VisualAction::OpenApp{});
    const VisualAction other(QStringLiteral("Mail"), QStringLiteral("/show/go"), QStringLiteral("com.apple.mail"),
                             VisualAction::OpenApp{});
    // The valid action comes first, so an empty table also proves that entries accepted before the
    // clash are not left behind.
    stored.setVisualActions({other, clashing});
    SequenceMapping sequence;
    sequence.name = QStringLiteral("Go");
    sequence.address = QStringLiteral("/show/go"); // free again once the guided table is gone
    sequence.steps = {SequenceStep(SequenceStep::Wait{QUuid::createUuid(), 10})};
    stored.setSequences({sequence});
    store(stored);
    makeModel();

    EXPECT_EQ(logTexts(),
              QStringList{QStringLiteral("Guided actions unavailable · That OSC address is already in use.")});
    EXPECT_EQ(model->table().size(), 7);
    EXPECT_TRUE(model->localTable().contains(QStringLiteral("/script/lights")));
    EXPECT_TRUE(model->visualTable().isEmpty());
    EXPECT_TRUE(model->sequenceTable().contains(QStringLiteral("/show/go")));
    EXPECT_EQ(model->settings().visualActions().size(),
              2); // the document keeps what its table could not take
    EXPECT_EQ(model->settings(), stored);
}

// The script and the sequence both take the address of the first example mapping. Each table is
// refused on its own, so two lines appear, local actions first, and the seven mappings stay in
// use.
TEST_F(VarnelModelStartUp, EachLaterTableReservesTheAddressesBeforeIt) {
    VarnelSettings stored;
    stored.setLocalActions({script(Mapping::examples().front().address)});
    SequenceMapping sequence;
    sequence.name = QStringLiteral("Go");
    sequence.address = Mapping::examples().front().address;
    sequence.steps = {SequenceStep(SequenceStep::Wait{QUuid::createUuid(), 10})};
    stored.setSequences({sequence});
    // Gives the message of the InvalidSettings thrown by the call, or an empty string when it
    // passes. The two ASSERT_FALSE lines rely on that: without them, a missing refusal would show
    // up only later, as a puzzling difference in the log.
    const auto refusal = [](const auto& validate) {
        try {
            validate();
        } catch (const InvalidSettings& error) {
            return error.message();
        }
        return QString();
    };
    const auto reserved = stored.validatedMappings().addresses();
    const auto scriptRefusal = refusal([&] { stored.validatedLocalActions(reserved); });
    const auto sequenceRefusal = refusal([&] { stored.validatedSequences(reserved); });
    ASSERT_FALSE(scriptRefusal.isEmpty());
    ASSERT_FALSE(sequenceRefusal.isEmpty());

    store(stored);
    makeModel();
    EXPECT_EQ(logTexts(), (QStringList{QStringLiteral("Local actions unavailable · ") + scriptRefusal,
                                       QStringLiteral("Sequences unavailable · ") + sequenceRefusal}));
    EXPECT_EQ(model->table().size(), 7);
    EXPECT_TRUE(model->localTable().isEmpty());
    EXPECT_TRUE(model->sequenceTable().isEmpty());
    EXPECT_EQ(model->settings(), stored);
}

// The match is exact, including case: "Stopping" gives a state, "stopping" none.
TEST(VarnelModelListener, RawValuesAreThePagesWords) {
    EXPECT_EQ(rawValue(Listener::stopped), QStringLiteral("Stopped"));
    EXPECT_EQ(rawValue(Listener::listening), QStringLiteral("Listening"));
    EXPECT_EQ(listenerFromRawValue(QStringLiteral("Stopping")), Listener::stopping);
    EXPECT_EQ(listenerFromRawValue(QStringLiteral("stopping")), std::nullopt);
}

using VarnelModelActivity = ModelTest;

TEST_F(VarnelModelActivity, RecordAndCueChangesNotifyThePages) {
    makeModel();
    int logChanges = 0;
    int cueChanges = 0;
    QObject::connect(model.get(), &VarnelModel::logChanged, [&] { ++logChanges; });
    QObject::connect(model.get(), &VarnelModel::cuesChanged, [&] { ++cueChanges; });

    // Three cue notifications are expected from here: the arrival, running and completed. The log
    // has a signal of its own, raised once by record().
    const auto id = model->receiveCue(QStringLiteral("/next"), QStringLiteral("Next"));
    model->updateCue(id, CueActivity::Status::running);
    desktop.clock().advance(std::chrono::milliseconds(250));
    model->updateCue(id, CueActivity::Status::completed);
    model->updateCue(QUuid::createUuid(), CueActivity::Status::failed, QStringLiteral("gone"));
    model->record(QStringLiteral("Completed /next → Next."), id);

    EXPECT_EQ(cueChanges, 3); // the update of an unknown cue changes nothing
    EXPECT_EQ(logChanges, 1);
    ASSERT_EQ(model->cues().size(), 1);
    EXPECT_EQ(model->cues().front().duration, std::chrono::milliseconds(250));
    // A cue keeps the time it arrived, not the time it ended. The clock has moved on 250 ms since,
    // so the arrival lies that far before the present wall time.
    EXPECT_EQ(model->cues().front().time, desktop.clock().wallNow().addMSecs(-250));
    EXPECT_EQ(model->log().front().cueID, id);

    model->clearCues();
    model->clearLog();
    model->updateCue(id, CueActivity::Status::failed); // the cue has gone: nothing to change
    EXPECT_TRUE(model->cues().isEmpty());
    EXPECT_TRUE(model->log().isEmpty());
    // Clearing notifies once for each list, taking the counts from 3 to 4 and from 1 to 2; the
    // late update adds nothing.
    EXPECT_EQ(cueChanges, 4);
    EXPECT_EQ(logChanges, 2);
}

struct AccessibilityCase {
    const char* name;
    std::optional<bool> returnToZEDI;
    std::optional<bool> restoreExternalOutput;
    bool trusted;
    bool prompted;
};

class VarnelModelAccessibility : public ::testing::TestWithParam<AccessibilityCase> {};

// The check reads the store directly, so both the settings and the trust must be in place before
// the call.
TEST_P(VarnelModelAccessibility, PromptsOnlyWhenTheOutputIsToBeRestoredAndTrustIsMissing) {
    const auto& param = GetParam();
    FakeDesktop desktop;
    desktop.accessibility().setEnabled(param.trusted);
    VarnelSettings settings;
    if (param.returnToZEDI)
        settings.setReturnToZEDIAfterPresentation(*param.returnToZEDI);
    if (param.restoreExternalOutput)
        settings.setRestoreZEDIExternalOutput(*param.restoreExternalOutput);
    desktop.keyValueStore().setData(VarnelModel::settingsKey, settings.toJson());

    VarnelModel::checkAccessibilityAtLaunch(desktop.keyValueStore());
    EXPECT_EQ(desktop.accessibility().promptCount(), param.prompted ? 1 : 0);
}

// Absent settings differ in effect: with restore on, an absent return setting prompts just as an
// explicit true does, while an absent restore setting acts like off. ReturnOff shows that restore
// alone is not enough.
INSTANTIATE_TEST_SUITE_P(Settings, VarnelModelAccessibility,
                         ::testing::Values(AccessibilityCase{"ReturnAbsentRestoreOn", std::nullopt, true, false, true},
                                           AccessibilityCase{"ReturnOnRestoreOn", true, true, false, true},
                                           AccessibilityCase{"AlreadyTrusted", std::nullopt, true, true, false},
                                           AccessibilityCase{"RestoreAbsent", std::nullopt, std::nullopt, false, false},
                                           AccessibilityCase{"RestoreOff", true, false, false, false},
                                           AccessibilityCase{"ReturnOff", false, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VarnelModelAccessibilityStored, NothingOrAnUnreadableDocumentNeverPrompts) {
    FakeDesktop desktop;
    VarnelModel::checkAccessibilityAtLaunch(desktop.keyValueStore());
    desktop.keyValueStore().setData(VarnelModel::settingsKey, QByteArray("{"));
    VarnelModel::checkAccessibilityAtLaunch(desktop.keyValueStore());
    EXPECT_EQ(desktop.accessibility().promptCount(), 0);
}

} // namespace

namespace {

TEST_F(VarnelModelActivity, TheLogFunctionWritesOnTheMainThreadAndOutlivesNothing) {
    makeModel();
    auto log = model->logFunction();
    std::thread restoration([log] { log(QStringLiteral("ZEDI output · written from a queue")); });
    // Joining first makes sure the call has finished, so an empty log means that the line is
    // waiting for the main thread, not that the other thread was slow.
    restoration.join();
    EXPECT_TRUE(model->log().isEmpty()); // not yet: the line crosses to the main thread
    drainMainThread();
    ASSERT_EQ(logTexts(), QStringList{QStringLiteral("ZEDI output · written from a queue")});
    EXPECT_EQ(model->log().front().cueID, std::nullopt);

    // The function is still held here, yet it must neither keep the model alive nor reach into it.
    // With no model left to inspect, the test passes by not crashing.
    model.reset();
    log(QStringLiteral("after the model")); // holds the model weakly: nothing happens
    drainMainThread();
}

} // namespace
