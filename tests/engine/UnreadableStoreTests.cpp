#include "DispatchTestAccess.hpp"
#include "VarnelModelFixture.hpp"

#include "Platform/Xdg/JsonFileStore.hpp"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <sys/resource.h>

// Stored settings the model cannot use: whatever made them unreadable, the model says so once, is not taken for a
// first launch, and nothing of what was stored is lost when a save replaces it.
namespace {

using StoredSettings = VarnelModel::StoredSettings;

const QString fallbackLine = QStringLiteral("Saved settings could not be loaded. Using defaults.");

std::optional<QString> trySave(VarnelModel& model, const VarnelSettings& settings, bool persistUnchanged = false) {
    try {
        model.save(settings, persistUnchanged);
        return std::nullopt;
    } catch (const InvalidSettings& error) {
        return error.message();
    }
}

VarnelSettings changedSettings() {
    VarnelSettings settings;
    settings.port = 9100;
    return settings;
}

using ModelStoredSettings = ModelTest;

TEST_F(ModelStoredSettings, NothingStoredIsAFirstLaunchUntilTheFirstSave) {
    makeModel();
    EXPECT_EQ(model->storedSettingsAtStart(), StoredSettings::none);
    EXPECT_TRUE(model->isFirstLaunch());
    ASSERT_EQ(trySave(*model, model->settings(), true), std::nullopt);
    EXPECT_FALSE(model->isFirstLaunch());
    model.reset();
    makeModel();
    EXPECT_EQ(model->storedSettingsAtStart(), StoredSettings::loaded);
    EXPECT_FALSE(model->isFirstLaunch());
}

// The store's own refusals (a file that does not parse, an entry that does not decode) and an entry of the wrong
// type look alike to the user.
struct StoreFault {
    const char* name;
    void (*arrange)(FakeKeyValueStore& defaults);
    friend void PrintTo(const StoreFault& value, std::ostream* out) { *out << value.name; }
};

class ModelOverUnreadableStore : public ModelTest, public ::testing::WithParamInterface<StoreFault> {};

TEST_P(ModelOverUnreadableStore, LogsTheFallbackOnceAndIsNoFirstLaunch) {
    GetParam().arrange(desktop.keyValueStore());
    makeModel();
    EXPECT_EQ(model->settings(), VarnelSettings());
    EXPECT_EQ(logTexts(), QStringList{fallbackLine});
    EXPECT_EQ(model->storedSettingsAtStart(), StoredSettings::unreadable);
    EXPECT_FALSE(model->isFirstLaunch());

    ASSERT_EQ(trySave(*model, changedSettings()), std::nullopt);
    EXPECT_EQ(VarnelModel::storedDocument(desktop.keyValueStore()), changedSettings().toJson());
    EXPECT_EQ(logTexts().filter(QStringLiteral("Saved settings replaced")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ModelOverUnreadableStore,
    ::testing::Values(StoreFault{"StoreCannotReadTheEntry",
                                 [](FakeKeyValueStore& d) { d.setUnreadable(VarnelModel::settingsKey); }},
                      StoreFault{"EntryIsNotBytes",
                                 [](FakeKeyValueStore& d) {
                                     d.setValue(VarnelModel::settingsKey, QStringLiteral("{\"port\": 9000}"));
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelStoredSettings, AnEntryOfTheWrongTypeIsKeptAsItWas) {
    desktop.keyValueStore().setValue(VarnelModel::settingsKey, QStringLiteral("{\"port\": 9000}"));
    makeModel();
    ASSERT_EQ(trySave(*model, changedSettings()), std::nullopt);
    EXPECT_EQ(desktop.keyValueStore().value(VarnelModel::unreadableSettingsKey),
              QVariant(QStringLiteral("{\"port\": 9000}")));
}

// A second unreadable document never replaces the copy of the first.
TEST_F(ModelStoredSettings, EachUnreadableDocumentKeepsItsOwnCopy) {
    auto& defaults = desktop.keyValueStore();
    defaults.setData(VarnelModel::unreadableSettingsKey, "first");
    store(QByteArray("second"));
    makeModel();
    ASSERT_EQ(trySave(*model, changedSettings()), std::nullopt);
    model.reset();
    store(QByteArray("third"));
    makeModel();
    EXPECT_EQ(logTexts(), QStringList{fallbackLine});
    ASSERT_EQ(trySave(*model, VarnelSettings()), std::nullopt);
    EXPECT_EQ(defaults.data(VarnelModel::unreadableSettingsKey), QByteArray("first"));
    EXPECT_EQ(defaults.data(KeyValueStore::setAsideName(VarnelModel::settingsKey, 2)), QByteArray("second"));
    EXPECT_EQ(defaults.data(KeyValueStore::setAsideName(VarnelModel::settingsKey, 3)), QByteArray("third"));
    EXPECT_FALSE(defaults.contains(KeyValueStore::setAsideName(VarnelModel::settingsKey, 4)));
}

// The same over the real store and its file.
class ModelOverSettingsFile : public ModelTest {
protected:
    QString path() const { return folder.path() + QStringLiteral("/settings.json"); }
    void writeFile(const QByteArray& bytes) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void makeModelOverFile() {
        defaults = std::make_unique<JsonFileStore>(path());
        model = std::make_unique<VarnelModel>(*defaults, fakes.make());
    }
    QJsonObject storedDocument() const { return QJsonDocument::fromJson(readFile(path())).object(); }

    QTemporaryDir folder;
    std::unique_ptr<JsonFileStore> defaults;
};

struct FileFault {
    const char* name;
    QByteArray file;
    friend void PrintTo(const FileFault& value, std::ostream* out) { *out << value.name; }
};

class UnreadableSettingsFile : public ModelOverSettingsFile, public ::testing::WithParamInterface<FileFault> {};

TEST_P(UnreadableSettingsFile, IsReportedAndOutlivesTheNextSaveAndStart) {
    writeFile(GetParam().file);
    makeModelOverFile();
    EXPECT_EQ(logTexts(), QStringList{fallbackLine});
    EXPECT_FALSE(model->isFirstLaunch());
    ASSERT_EQ(trySave(*model, changedSettings()), std::nullopt);

    // What was there is kept byte for byte beside the store, not as a copy made from what the parser kept.
    EXPECT_EQ(readFile(KeyValueStore::setAsideName(path(), 1)), GetParam().file);
    EXPECT_FALSE(QFile::exists(KeyValueStore::setAsideName(path(), 2)));

    model.reset();
    makeModelOverFile();
    EXPECT_EQ(model->settings(), changedSettings());
    EXPECT_TRUE(logTexts().isEmpty());
}

// The file as a person might edit it: the show under its key, with `before` and `after` around the entry.
QByteArray fileWithShow(const QByteArray& show, const QByteArray& before = {}, const QByteArray& after = {}) {
    return "{" + before + "\n  \"varnel-settings-v1\": {\"object\": " + show + "}" + after + "\n}\n";
}

// A show that reads, holding every list, with `key` repeated at its end with `value`.
QByteArray showEndingWithRepeated(const QByteArray& key, const QByteArray& value) {
    auto settings = changedSettings();
    settings.setVisualActions({});
    QByteArray show = settings.toJson();
    show.chop(1);
    return show + ",\"" + key + "\":" + value + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnreadableSettingsFile,
    ::testing::Values(FileFault{"FileDoesNotParse", R"({"varnel-settings-v1": {"data": "eyJw)"},
                      FileFault{"EntryDoesNotDecode", R"({"varnel-settings-v1": {"data": "not base64!"}})"},
                      FileFault{"EntryIsNotBytes", R"({"varnel-settings-v1": {"string": "{\"port\": 9000}"}})"},
                      FileFault{"ShowDoesNotDecode", fileWithShow(R"({"port": 9000, "mappings": 5})")},
                      // The parser would keep only the last copy of a repeated key, and that copy would be saved.
                      FileFault{"ShowHoldsAKeyTwice", fileWithShow(showEndingWithRepeated("port", "5"))},
                      FileFault{"ShowHoldsAListTwice", fileWithShow(showEndingWithRepeated("savedVisualActions", "5"))},
                      FileFault{"FileHoldsTheShowTwice", fileWithShow(changedSettings().toJson(), {},
                                                                      R"(, "varnel-settings-v1": {"object": {}})")},
                      FileFault{"AMappingHoldsAKeyTwice",
                                fileWithShow(QByteArray(changedSettings().toJson())
                                                 .replace("\"address\":", "\"address\":\"/x\",\"address\":"))},
                      FileFault{"AnotherEntryHoldsAKeyTwice",
                                fileWithShow(changedSettings().toJson(), R"("volume": {"integer": "1"},)",
                                             R"(, "volume": {"integer": "2"})")}),
    [](const auto& info) { return std::string(info.param.name); });

// A show over the limits is not replaced in silence: what was not loaded says why, the original is kept byte for
// byte, and a cue for what was left out says why instead of finding nothing.
struct OverLimit {
    const char* name;
    VarnelSettings (*show)();
    VarnelModel::NotLoaded::Part part;
    const char* reason;
    const char* droppedCue; // nullptr: the whole show was left out
    friend void PrintTo(const OverLimit& value, std::ostream* out) { *out << value.name; }
};

class ShowOverTheLimits : public ModelOverSettingsFile, public ::testing::WithParamInterface<OverLimit> {};

TEST_P(ShowOverTheLimits, SaysWhatWasNotLoadedAndWhyAndKeepsTheOriginal) {
    const QByteArray file = fileWithShow(GetParam().show().toJson());
    writeFile(file);
    makeModelOverFile();
    const QString kept = KeyValueStore::setAsideName(path(), 1);
    ASSERT_EQ(model->notLoadedAtStart().size(), 1);
    EXPECT_EQ(model->notLoadedAtStart().first(),
              (VarnelModel::NotLoaded{GetParam().part, QString::fromUtf8(GetParam().reason), kept}));
    EXPECT_EQ(readFile(kept), file);
    EXPECT_EQ(readFile(path()), file);

    if (!GetParam().droppedCue) {
        EXPECT_EQ(model->settings(), VarnelSettings());
        return;
    }
    DispatchTestAccess::deliver(*model, {OSCMessage{QString::fromUtf8(GetParam().droppedCue), std::nullopt}});
    ASSERT_EQ(model->cues().size(), 1);
    EXPECT_EQ(model->cues().first().status, CueActivity::Status::blocked);
    EXPECT_EQ(model->cues().first().detail,
              SettingsStore::partTitle(GetParam().part) + QStringLiteral(" not loaded · ") + GetParam().reason);
}

VarnelSettings withMappings(int count) {
    VarnelSettings settings;
    settings.mappings.clear();
    for (int i = 0; i < count; ++i)
        settings.mappings.append(Mapping(QStringLiteral("/cue/%1").arg(i), Action::keynoteNext));
    return settings;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ShowOverTheLimits,
    ::testing::Values(OverLimit{"Mappings", [] { return withMappings(200); }, VarnelModel::NotLoaded::Part::show,
                                "This show has 200 mappings; Quorvel keeps at most 128.", nullptr},
                      OverLimit{"GuidedActions",
                                [] {
                                    auto settings = withMappings(7);
                                    QList<VisualAction> actions;
                                    for (int i = 0; i < 2000; ++i)
                                        actions.append(VisualAction(QStringLiteral("Page %1").arg(i),
                                                                    QStringLiteral("/page/%1").arg(i), QString(),
                                                                    VisualAction::Web{QUrl("https://example.org/")}));
                                    settings.setVisualActions(actions);
                                    return settings;
                                },
                                VarnelModel::NotLoaded::Part::visualActions,
                                "This show has 2000 guided actions; Quorvel keeps at most 128.", "/page/5"},
                      OverLimit{"LocalActions",
                                [] {
                                    auto settings = withMappings(1);
                                    QList<LocalAction> scripts;
                                    for (int i = 0; i < 129; ++i) {
                                        LocalAction script;
                                        script.setAddress(QStringLiteral("/script/%1").arg(i));
                                        scripts.append(script);
                                    }
                                    settings.setLocalActions(scripts);
                                    return settings;
                                },
                                VarnelModel::NotLoaded::Part::localActions,
                                "This show has 129 local actions; Quorvel keeps at most 128.", "/script/128"}),
    [](const auto& info) { return std::string(info.param.name); });

// Something else written first (a volume, say) sets the unreadable file aside; the settings are still not taken
// for a first launch at the next start.
TEST_F(ModelOverSettingsFile, AFileSetAsideByAnotherWriteIsNoFirstLaunchLater) {
    writeFile("{\"varnel-settings-v1\": ");
    makeModelOverFile();
    ASSERT_EQ(defaults->setInteger(QStringLiteral("volume"), 40), std::nullopt);
    model.reset();
    makeModelOverFile();
    EXPECT_EQ(logTexts(), QStringList{fallbackLine});
    EXPECT_FALSE(model->isFirstLaunch());
    EXPECT_EQ(defaults->integer(QStringLiteral("volume")), 40);
}

// A crash after the unreadable file went aside but before the new file was written leaves only the copy.
TEST_F(ModelOverSettingsFile, OnlyASetAsideCopyIsReportedNotTakenForAFirstLaunch) {
    writeFile("{\"varnel-settings-v1\": ");
    ASSERT_TRUE(QFile::rename(path(), KeyValueStore::setAsideName(path(), 1)));
    makeModelOverFile();
    EXPECT_EQ(logTexts(), QStringList{fallbackLine});
    EXPECT_EQ(model->storedSettingsAtStart(), StoredSettings::unreadable);
    EXPECT_FALSE(model->isFirstLaunch());
}

// A settings file the user made read-only is not replaced: the save is refused with a sentence and nothing changes.
TEST_F(ModelOverSettingsFile, AReadOnlyFileIsNotReplacedBySave) {
    makeModelOverFile();
    ASSERT_EQ(trySave(*model, VarnelSettings(), true), std::nullopt);
    const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path(), readOnly));
    const QByteArray before = readFile(path());
    const auto permissions = QFile::permissions(path());
    model.reset();
    makeModelOverFile();

    const auto failure = trySave(*model, changedSettings());
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, QStringLiteral("Could not save the user defaults to %1: the file is read-only; make it "
                                       "writable to save changes.")
                            .arg(path()));
    EXPECT_EQ(model->settings(), VarnelSettings());
    EXPECT_EQ(readFile(path()), before);
    EXPECT_EQ(QFile::permissions(path()), permissions);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.json")});
}

// A full disk, with a file-size limit standing in for it: the save fails with the store's sentence and changes
// nothing, in memory or on disk.
TEST_F(ModelOverSettingsFile, ASaveCutShortByAFullDiskChangesNothing) {
    makeModelOverFile();
    ASSERT_EQ(trySave(*model, VarnelSettings(), true), std::nullopt);
    const QByteArray before = readFile(path());
    auto large = changedSettings();
    for (int i = 0; i < 100; ++i) {
        Mapping mapping(QStringLiteral("/cue/%1").arg(i), Action::keynoteNext);
        mapping.displayName = QString(100, u'x');
        large.mappings.append(mapping);
    }

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = rlim_t(before.size() + 512);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto failure = trySave(*model, large);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Could not save the user defaults to "))) << failure->toStdString();
    EXPECT_EQ(model->settings(), VarnelSettings());
    EXPECT_EQ(model->table().size(), VarnelSettings().mappings.size());
    EXPECT_EQ(readFile(path()), before);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("settings.json")});
    EXPECT_EQ(trySave(*model, large), std::nullopt);
}

} // namespace
