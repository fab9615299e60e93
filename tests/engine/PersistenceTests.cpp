/*
 * Checks how the model saves its settings, from an in-memory key-value store down to the bytes of
 * a real settings file. Most cases copy the model's settings, change the copy and pass it through
 * trySave, then look at three results: the stored document, the model's own settings and tables,
 * and its log and signals. A refused save must leave these as they were. The later cases put an
 * older or hand-edited document in place first and build a new model over it, because the stored
 * document is read when a model is made.
 */
#include "DispatchTestAccess.hpp"

#include "Platform/Xdg/JsonFileStore.hpp"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

using Listener = VarnelModel::Listener;

namespace {

// Each test starts with a model already built in SetUp. A test that needs another document at
// startup stores it and calls makeModel again, which replaces that model.
class PersistenceTest : public ModelTest {
protected:
    void SetUp() override { makeModel(); }

    FakeKeyValueStore& defaults() { return desktop.keyValueStore(); }
    // Reads through the model's own static reader, so a comparison with toJson() holds whether the
    // store keeps the document as bytes or as a JSON object. The result is empty when nothing has
    // been saved.
    std::optional<QByteArray> stored() { return VarnelModel::storedDocument(defaults()); }

    // Saves and answers the error text, none on success.
    std::optional<QString> trySave(const VarnelSettings& settings, bool persistUnchanged = false) {
        try {
            model->save(settings, persistUnchanged);
            return std::nullopt;
        } catch (const InvalidSettings& error) {
            // A failed write also arrives here as InvalidSettings, with the store's text as its
            // message. An exception of another type passes through and fails the test.
            return error.message();
        }
    }

    // An action that is enabled but not approved. Each call builds a new action, so a test that
    // means the same entry twice has to copy the id across.
    static LocalAction script() {
        LocalAction action;
        action.setName(QStringLiteral("Lights"));
        action.setAddress(QStringLiteral("/lights"));
        action.setLanguage(LocalAction::Language::shell);
        action.setSource(QStringLiteral("true"));
        action.setEnabled(true);
        return action;
    }

    // The single wait step gives the sequence some content; the tests that use it never run it.
    // The address is the part that must differ between sequences in one document.
    static SequenceMapping sequence(const char* address) {
        SequenceMapping sequence;
        sequence.name = QStringLiteral("Show");
        sequence.address = QString::fromUtf8(address);
        sequence.steps = {SequenceStep(SequenceStep::Wait{QUuid::createUuid(), 10})};
        return sequence;
    }
};

TEST_F(PersistenceTest, ASaveStoresCompactSortedJsonAndAnUnchangedSaveWritesNothing) {
    auto settings = model->settings();
    settings.setStartReceiverOnLaunch(true); // outside the four tables: found by the byte comparison
    // Counts settingsChanged, so a save that writes nothing can also be shown to announce nothing.
    int published = 0;
    QObject::connect(model.get(), &VarnelModel::settingsChanged, [&] { ++published; });
    ASSERT_EQ(trySave(settings), std::nullopt);
    EXPECT_EQ(stored(), settings.toJson());
    EXPECT_FALSE(stored()->contains('\n'));
    // The store holds a QJsonObject rather than a byte string. That lets a file-backed store write
    // the fields themselves, as the SettingsFile tests check.
    EXPECT_EQ(defaults().value(VarnelModel::settingsKey), QVariant(settings.toJsonObject()));
    EXPECT_EQ(model->settings(), settings);
    EXPECT_EQ(published, 1);

    // The same settings again: neither the write count nor the signal count may move, and no log
    // line appears.
    const int writes = defaults().writeCount();
    ASSERT_EQ(trySave(settings), std::nullopt);
    EXPECT_EQ(defaults().writeCount(), writes);
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(logTexts().isEmpty());

    // With persistUnchanged set, equal settings are written and published anyway: one more write
    // and a second signal, with the stored content the same as before.
    ASSERT_EQ(trySave(settings, true), std::nullopt);
    EXPECT_EQ(defaults().writeCount(), writes + 1);
    EXPECT_EQ(stored(), settings.toJson());
    EXPECT_EQ(published, 2);
}

TEST_F(PersistenceTest, AnApprovalAloneIsAChangeThatLeavesTheStoredBytesAlone) {
    auto settings = model->settings();
    settings.setLocalActions({script()});
    ASSERT_EQ(trySave(settings), std::nullopt);
    const auto bytes = stored();
    auto approved = script();
    // Takes over the stored action's id so that approval is the one difference between the two
    // documents. approve() comes after the other fields are set.
    approved.setId(settings.localActions().front().id());
    approved.approve();
    ASSERT_TRUE(approved.isApproved());
    settings.setLocalActions({approved});
    const int writes = defaults().writeCount();
    ASSERT_EQ(trySave(settings), std::nullopt);
    // The approval is not part of the document's JSON, so the bytes stay equal although a write
    // happens. Comparing bytes alone would miss this change, and the approval would not reach the
    // local table.
    EXPECT_EQ(defaults().writeCount(), writes + 1);
    EXPECT_EQ(stored(), bytes);
    EXPECT_TRUE(model->localTable().find(QStringLiteral("/lights"))->isApproved());
}

TEST_F(PersistenceTest, APortChangeIsLoggedOnceAndRefusedUnlessTheReceiverIsStopped) {
    QList<quint16> ports;
    QObject::connect(model.get(), &VarnelModel::portChanged, [&](quint16 port) { ports.append(port); });
    auto settings = model->settings();
    settings.port = 9001;
    ASSERT_EQ(trySave(settings), std::nullopt);
    // The second save carries the same port, so the log still holds one line and portChanged has
    // fired once.
    ASSERT_EQ(trySave(settings), std::nullopt);
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("UDP port changed to 9001.")});
    settings.setStartReceiverOnLaunch(true);
    ASSERT_EQ(trySave(settings), std::nullopt);
    settings.setStartReceiverOnLaunch(false);
    EXPECT_EQ(ports, QList<quint16>{9001}) << "only a save that moves the port tells of it";

    // A receiver that is still stopping refuses a new port just as a listening one does.
    for (const auto listener : {Listener::listening, Listener::stopping}) {
        DispatchTestAccess::setListener(*model, listener);
        auto changed = settings;
        // The port and the launch flag change together. The refusal covers the whole document, so
        // the flag must not slip through while the port is held back.
        changed.port = 9002;
        changed.setStartReceiverOnLaunch(true);
        EXPECT_EQ(trySave(changed), QStringLiteral("Stop the receiver before changing its port."));
        EXPECT_EQ(model->settings().port, 9001);
        // The same port with other changes is saved.
        changed.port = 9001;
        EXPECT_EQ(trySave(changed), std::nullopt);
        EXPECT_TRUE(model->settings().startReceiverOnLaunch());
        // Carries the saved state into the next round with the flag turned off again. Without this
        // the second round would save a document equal to the stored one and prove nothing about a
        // real change.
        settings = changed;
        settings.setStartReceiverOnLaunch(false);
        ASSERT_EQ(trySave(settings), std::nullopt);
    }
    // The state was forced through the test access, so it is put back before the fixture tears the
    // model down.
    DispatchTestAccess::setListener(*model, Listener::stopped);
}

TEST_F(PersistenceTest, AnInvalidDocumentOrAFailedWriteChangesNothing) {
    const auto before = model->settings();
    const auto table = model->table();
    auto settings = before;
    // The visual action takes an address that a mapping in the model's settings already uses.
    // Addresses are unique across the different tables, not just within one.
    settings.setVisualActions({VisualAction(QStringLiteral("Clash"), QStringLiteral("/keynote/next"),
                                            QStringLiteral("com.example.app"), VisualAction::OpenApp{})});
    EXPECT_EQ(trySave(settings), QStringLiteral("That OSC address is already in use."));
    // Nothing was saved earlier in this test, so an empty store shows that the document was
    // refused before any write.
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(model->visualTable().isEmpty());

    auto other = before;
    other.mappings.append(Mapping(QStringLiteral("/extra"), Action::keynoteNext));
    defaults().setWriteFailure(QStringLiteral("The disk is full."));
    EXPECT_EQ(trySave(other), QStringLiteral("The disk is full."));
    // The write comes before the model takes the new settings over. If the order were reversed, a
    // full disk would leave the model running a table that is lost at the next start.
    EXPECT_EQ(model->settings(), before);
    EXPECT_EQ(model->table(), table);
    EXPECT_FALSE(model->table().contains(QStringLiteral("/extra")));
    defaults().setWriteFailure(std::nullopt);
    // The very same document goes through once writing works, so the failed attempt left nothing
    // behind that blocks a retry.
    EXPECT_EQ(trySave(other), std::nullopt);
    EXPECT_TRUE(model->table().contains(QStringLiteral("/extra")));
}

// A document the model could not read is kept under a side key before the first save replaces it, once, and
// that save says where it went.
TEST_F(PersistenceTest, TheFirstSaveOverAnUnreadableDocumentKeepsItsBytesAside) {
    // This is valid JSON with a valid port, but the action name is unknown, which makes the whole
    // document unreadable rather than dropping one mapping.
    const QByteArray unreadable = R"({"port": 9000, "mappings": [{"action": "Launch Rockets"}]})";
    store(unreadable);
    // Starts with an empty side key, so the copy found below cannot be a leftover from earlier.
    defaults().remove(VarnelModel::unreadableSettingsKey);
    makeModel();
    auto settings = model->settings();
    settings.setStartReceiverOnLaunch(true);
    ASSERT_EQ(trySave(settings), std::nullopt);
    EXPECT_EQ(defaults().data(VarnelModel::unreadableSettingsKey), unreadable);
    EXPECT_EQ(stored(), settings.toJson());
    const auto line = QStringLiteral("Saved settings replaced a stored document that could not be read; its bytes "
                                     "are kept under “varnel-settings-v1.unreadable”.");
    EXPECT_EQ(logTexts().count(line), 1);

    // Another real change, so this save does write. By now the stored document is a readable one,
    // so nothing is set aside and the first copy must survive.
    settings.setStartReceiverOnLaunch(false);
    ASSERT_EQ(trySave(settings), std::nullopt);
    EXPECT_EQ(logTexts().count(line), 1);
    EXPECT_EQ(defaults().data(VarnelModel::unreadableSettingsKey), unreadable);
}

TEST_F(PersistenceTest, AnUnreadableDocumentIsNotReplacedWhenItsCopyCannotBeKept) {
    const QByteArray unreadable = "not json";
    store(unreadable);
    makeModel();
    // Removed after the model is built, so at the time of the save no copy exists and the save has
    // to make one.
    defaults().remove(VarnelModel::unreadableSettingsKey);
    defaults().setWriteFailure(QStringLiteral("The disk is full."));
    auto settings = model->settings();
    settings.setStartReceiverOnLaunch(true);
    EXPECT_EQ(trySave(settings), QStringLiteral("The disk is full."));
    defaults().setWriteFailure(std::nullopt);
    // The save stops when the copy fails. Going on would overwrite the last remaining bytes of a
    // document the user may still want to recover.
    EXPECT_EQ(stored(), unreadable);
}

// Cue-started sequences are cancelled when their own entry changes, moves or goes; hand-started ones never.
TEST_F(PersistenceTest, ChangedCueStartedSequencesAreCancelled) {
    auto settings = model->settings();
    settings.setSequences({sequence("/seq/a"), sequence("/seq/b"), sequence("/seq/c")});
    ASSERT_EQ(trySave(settings), std::nullopt);
    // The coroutines return at once and ignore their token. The handles are there to show whether
    // a cancel was requested, not to do work.
    const auto start = [] { return TaskHandle::start([](CancellationToken) -> QCoro::Task<> { co_return; }); };
    const auto sequences = settings.sequences();
    const auto a = start(), b = start(), c = start(), manual = start();
    DispatchTestAccess::addRunningSequence(*model, sequences[0], a, true);
    DispatchTestAccess::addRunningSequence(*model, sequences[1], b, true);
    // The hand-run copy has an id that matches no saved sequence, so by its entry alone it would
    // count as gone. The false flag, which marks it as not started by a cue, is what must protect
    // it.
    auto handRun = sequences[2];
    handRun.id = QUuid::createUuid();
    DispatchTestAccess::addRunningSequence(*model, sequences[2], c, true);
    DispatchTestAccess::addRunningSequence(*model, handRun, manual, false);

    // A save that leaves the sequences alone must not disturb a running show.
    auto unrelated = settings;
    unrelated.mappings.append(Mapping(QStringLiteral("/extra"), Action::keynoteNext));
    ASSERT_EQ(trySave(unrelated), std::nullopt);
    EXPECT_FALSE(a.isCancelled() || b.isCancelled() || c.isCancelled());

    auto edited = unrelated.sequences();
    // One change of each kind: the first sequence is renamed, the second gets a new address and
    // the third is removed.
    edited[0].name = QStringLiteral("Renamed");
    edited[1].address = QStringLiteral("/seq/moved");
    edited.removeAt(2);
    unrelated.setSequences(edited);
    ASSERT_EQ(trySave(unrelated), std::nullopt);
    EXPECT_TRUE(a.isCancelled());
    EXPECT_TRUE(b.isCancelled());
    EXPECT_TRUE(c.isCancelled());
    EXPECT_FALSE(manual.isCancelled());
    EXPECT_EQ(model->sequencesRunning().size(), 4u); // the runner ends them and unregisters
}

// A show as the current release stores it, with fields of every kind the document writes.
VarnelSettings storedShow() {
    VarnelSettings settings;
    settings.port = 9123;
    Mapping fade(QStringLiteral("/fade"), Action::spotifyPlay);
    fade.fadeTenths = 25;
    // Curly quotes and a middle dot go beyond ASCII, so a wrong text encoding on the way through
    // the store would show up as a different name.
    fade.displayName = QStringLiteral("Fade “in” · slow");
    Mapping slide(QStringLiteral("/slide"), Action::keynoteGoto, {}, QStringLiteral("4"));
    slide.setEnabled(false);
    settings.mappings = {fade, slide};
    settings.setStartReceiverOnLaunch(true);
    return settings;
}

TEST_F(PersistenceTest, ADocumentInTheEarlierBytesFormLoadsAndIsSavedBackAsTheSameContent) {
    const VarnelSettings show = storedShow();
    store(show.toJson());
    makeModel();
    ASSERT_EQ(model->storedSettingsAtStart(), VarnelModel::StoredSettings::loaded);
    EXPECT_EQ(model->settings(), show);

    // The settings equal the stored ones, so an ordinary save would write nothing and leave the
    // byte form in place. Forcing the write converts it to a JSON object.
    ASSERT_EQ(trySave(model->settings(), true), std::nullopt);
    EXPECT_EQ(defaults().value(VarnelModel::settingsKey)->typeId(), QMetaType::QJsonObject);
    EXPECT_EQ(stored(), show.toJson());
    EXPECT_FALSE(defaults().contains(VarnelModel::unreadableSettingsKey));
    EXPECT_TRUE(logTexts().isEmpty());
}

// The settings file itself, as the user finds it in their configuration folder.
class SettingsFile : public ModelTest {
protected:
    QTemporaryDir folder;
    QString path() const { return folder.filePath(QStringLiteral("settings.json")); }

    // Answers empty bytes when the file cannot be opened, so a missing file shows up as a failed
    // comparison.
    QByteArray read() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QByteArray& bytes) const {
        QFile file(path());
        // An ASSERT leaves this helper but not the calling test, which goes on with its next line.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A model over the file as a restarted program reads it.
    VarnelSettings loadAndSave(bool save = true) {
        // Declared before the model so that it is destroyed after it, since the model works on
        // this store.
        JsonFileStore defaults(path());
        VarnelModel reader(defaults, fakes.make());
        EXPECT_EQ(reader.storedSettingsAtStart(), VarnelModel::StoredSettings::loaded);
        if (save)
            reader.save(reader.settings(), true);
        return reader.settings();
    }
};

TEST_F(SettingsFile, AnEarlierReleasesFileIsReadAndRewrittenAsTheDocumentsOwnFields) {
    const VarnelSettings show = storedShow();
    // The earlier form wraps the document as Base64 text under "data", one level below the
    // settings key.
    const QJsonObject earlier{{VarnelModel::settingsKey,
                               QJsonObject{{QStringLiteral("data"), QString::fromLatin1(show.toJson().toBase64())}}}};
    write(QJsonDocument(earlier).toJson());

    EXPECT_EQ(loadAndSave(), show);
    const QJsonObject file = QJsonDocument::fromJson(read()).object();
    const QJsonObject entry = file.value(VarnelModel::settingsKey).toObject();
    // The rewrite replaces "data" with "object". Keeping both would leave two copies that could
    // disagree after an edit by hand.
    EXPECT_EQ(entry.keys(), QStringList{QStringLiteral("object")});
    EXPECT_EQ(entry.value(QStringLiteral("object")).toObject(), show.toJsonObject());
    EXPECT_TRUE(read().contains("\"port\": 9123")) << read().toStdString();
    // Reads the rewritten file once more without saving, which shows that the new form loads to
    // the same settings as the old.
    EXPECT_EQ(loadAndSave(false), show);
}

TEST_F(SettingsFile, EqualDocumentsGiveEqualBytesAndAHandEditedPortIsRead) {
    write(QJsonDocument(QJsonObject{}).toJson());
    {
        JsonFileStore defaults(path());
        VarnelModel writer(defaults, fakes.make());
        // The block ends the model and its store before the file is read, so the bytes compared
        // are those on disk once both are gone.
        writer.save(storedShow(), true);
    }
    const QByteArray first = read();
    // Loads the file and forces a write of the same settings; field order and spacing must come
    // out identical.
    loadAndSave();
    EXPECT_EQ(read(), first);

    QByteArray edited = first;
    // The text must occur exactly once, or the replacement would change something besides the
    // port.
    ASSERT_EQ(edited.count("\"port\": 9123"), 1) << first.toStdString();
    // Leaves out the space after the colon, as a person might, so the reader cannot depend on the
    // writer's own spacing.
    edited.replace("\"port\": 9123", "\"port\":9200");
    write(edited);
    EXPECT_EQ(loadAndSave(false).port, 9200);
}

} // namespace
