/*
 * Exercises JsonFileStore on real files in a temporary folder: typed values, replacement under a
 * concurrent reader, failed writes, unreadable content, links and leftover temporary files. On
 * disk a key holds an object whose member names the type, such as {"a": {"integer": "1"}}, with
 * bytes as base64 under "data". A setter writes the file before it returns and answers nothing on
 * success or the reason as text, so a second store on the same path stands for a restart. Content
 * that does not decode is kept aside before it is replaced, while an item that is no regular file
 * is left in place and the write refused.
 */
#include "Platform/Xdg/JsonFileStore.hpp"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class JsonFileStoreTest : public ::testing::Test {
protected:
    // The config folder is not created here, so a test that plants a file must make it first, and
    // the store's first write must create it.
    QString settingsPath() const { return folder.path() + QStringLiteral("/config/settings.json"); }
    QTemporaryDir folder;
};

struct StoredValue {
    const char* name;
    QVariant value;
    friend void PrintTo(const StoredValue& value, std::ostream* out) { *out << value.name; }
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class SettingsFileRoundTrip : public JsonFileStoreTest, public ::testing::WithParamInterface<StoredValue> {};

TEST_P(SettingsFileRoundTrip, ReadsBackWhatWasWrittenAfterARestart) {
    const QVariant written = GetParam().value;
    {
        // The inner scope ends this store, so the value read below can only come from the file.
        JsonFileStore defaults(settingsPath());
        ASSERT_EQ(defaults.setValue("key", written), std::nullopt);
    }
    JsonFileStore reopened(settingsPath());
    const auto read = reopened.value("key");
    ASSERT_TRUE(read);
    // An int comes back as LongLong; other types must return unchanged. The type is checked apart
    // because QVariant can call values of different number types equal.
    EXPECT_EQ(read->typeId(), written.typeId() == QMetaType::Int ? QMetaType::LongLong : written.typeId());
    EXPECT_EQ(*read, written);
}

// 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold: a detour through
// double would give 9007199254740992. It appears both alone and inside an object. The bytes case
// passes its length, 17, because the text would otherwise end at the NUL: 14 bytes of JSON, the
// NUL, 0xff and the literal's own terminator.
INSTANTIATE_TEST_SUITE_P(
    Types, SettingsFileRoundTrip,
    ::testing::Values(StoredValue{"bytes", QVariant(QByteArray("{\"port\":53000}\0\xff", 17))},
                      StoredValue{"emptyBytes", QVariant(QByteArray(""))},
                      StoredValue{"largeInteger", QVariant(qint64(9007199254740993))},
                      StoredValue{"negativeInteger", QVariant(qint64(-42))}, StoredValue{"boolean", QVariant(true)},
                      StoredValue{"double", QVariant(0.25)},
                      StoredValue{"text", QVariant(QStringLiteral("Receiver · “on” – ok"))},
                      StoredValue{"texts", QVariant(QStringList{"a", "", "com.apple.Keynote"})},
                      StoredValue{"object", QVariant(QJsonObject{{"port", 9000},
                                                                 {"fadeTenths", qint64(9007199254740993)},
                                                                 {"name", "Fade “in”"},
                                                                 {"mappings", QJsonArray{QJsonObject{}}}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JsonFileStoreTest, TypedAccessorsAnswerOnlyForTheirType) {
    JsonFileStore defaults(settingsPath());
    ASSERT_EQ(defaults.setInteger("volume", 55), std::nullopt);
    ASSERT_EQ(defaults.setData("document", "{}"), std::nullopt);
    EXPECT_EQ(defaults.integer("volume"), 55);
    // A key that exists with another type answers like an absent one, with no conversion.
    EXPECT_EQ(defaults.data("volume"), std::nullopt);
    EXPECT_EQ(defaults.data("document"), QByteArray("{}"));
    EXPECT_EQ(defaults.integer("absent"), std::nullopt);
    EXPECT_FALSE(defaults.contains("absent"));
}

TEST_F(JsonFileStoreTest, RemoveForgetsTheKeyForGood) {
    JsonFileStore defaults(settingsPath());
    ASSERT_EQ(defaults.setInteger("a", 1), std::nullopt);
    ASSERT_EQ(defaults.setInteger("b", 2), std::nullopt);
    ASSERT_EQ(defaults.remove("a"), std::nullopt);
    // Removing a key that was never stored is a success, not a failure.
    EXPECT_EQ(defaults.remove("never-there"), std::nullopt);
    // The first store is still alive, so this shows that its changes are on disk once the calls
    // return.
    JsonFileStore reopened(settingsPath());
    EXPECT_FALSE(reopened.contains("a"));
    EXPECT_EQ(reopened.integer("b"), 2);
}

TEST_F(JsonFileStoreTest, AValueOfAnUnsupportedTypeIsRefusedAndNothingChanges) {
    JsonFileStore defaults(settingsPath());
    const auto failure = defaults.setValue("point", QVariant::fromValue(QPoint(1, 2)));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains("cannot be stored")) << failure->toStdString();
    EXPECT_FALSE(defaults.contains("point"));
    // The refusal comes before any write, so not even an empty file appears.
    EXPECT_FALSE(QFile::exists(settingsPath()));
}

// Readers never see a half-written file: each read parses and holds one of the written documents.
TEST_F(JsonFileStoreTest, ReadersSeeTheOldOrTheNewDocumentNeverAMix) {
    JsonFileStore defaults(settingsPath());
    // Written before the reader starts, so that the file is there from the reader's first attempt.
    ASSERT_EQ(defaults.setData("blob", QByteArray(100'000, 'a')), std::nullopt);
    std::atomic<bool> writing = true;
    std::atomic<int> reads = 0;
    std::atomic<int> torn = 0;
    std::thread reader([&] {
        while (writing) {
            QFile file(settingsPath());
            // A failed open is tried again and counts neither as a read nor as torn.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const auto document = QJsonDocument::fromJson(file.readAll());
            // Decodes the file by hand, past the store, to see what is on disk at this moment.
            const QByteArray blob =
                QByteArray::fromBase64(document.object().value("blob").toObject().value("data").toString().toLatin1());
            ++reads;
            // Each document repeats one letter 100,000 times, so a second letter or another length
            // means a mix or a cut. The length is compared first, which also keeps front() from
            // being called on an empty array when parsing fails.
            if (blob.size() != 100'000 || blob.count(blob.front()) != blob.size())
                ++torn;
        }
    });
    // Thirty rewrites run through the letters: round 0 writes 'a', round 25 'z', round 26 'a'
    // again and round 29 'd'.
    for (int round = 0; round < 30; ++round)
        ASSERT_EQ(defaults.setData("blob", QByteArray(100'000, char('a' + round % 26))), std::nullopt);
    // The flag must fall before join, or the reader loops forever.
    writing = false;
    reader.join();
    // Without a single read the check for torn documents would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    // Hidden files are listed too, because the store's temporary files begin with a dot.
    EXPECT_EQ(QDir(folder.path() + "/config").entryList(QDir::Files | QDir::Hidden),
              QStringList{"settings.json"}); // no leftovers
}

// Where the file cannot be written, the caller hears why and the values in memory stay as stored.
struct BlockedWrite {
    const char* name;
    // Turns the saved file or its folder into something that cannot be written; it runs between
    // two stores on the same path.
    void (*block)(const QString& settingsPath);
    friend void PrintTo(const BlockedWrite& value, std::ostream* out) { *out << value.name; }
};

class SettingsFileBlockedWrite : public JsonFileStoreTest, public ::testing::WithParamInterface<BlockedWrite> {};

TEST_P(SettingsFileBlockedWrite, IsReportedAndChangesNothing) {
    {
        JsonFileStore defaults(settingsPath());
        ASSERT_EQ(defaults.setInteger("kept", 1), std::nullopt);
    }
    GetParam().block(settingsPath());
    JsonFileStore defaults(settingsPath());
    // Taken from the store rather than fixed at 1, because the cases that replace the file or its
    // folder leave no value to read.
    const auto before = defaults.integer("kept");
    const auto failure = defaults.setInteger("kept", 2);
    // Gives the owner write access again before the assertions below, which may end the test, so
    // that the temporary folder can be deleted.
    QFile::setPermissions(QFileInfo(settingsPath()).absolutePath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith("Could not save the user defaults to ")) << failure->toStdString();
    EXPECT_EQ(defaults.integer("kept"), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileBlockedWrite,
                         ::testing::Values(BlockedWrite{"readOnlyFolder",
                                                        [](const QString& path) {
                                                            // The folder can be listed and entered, but no file
                                                            // can be created or renamed in it.
                                                            QFile::setPermissions(QFileInfo(path).absolutePath(),
                                                                                  QFile::ReadOwner | QFile::ExeOwner);
                                                        }},
                                           BlockedWrite{"readOnlyFile",
                                                        [](const QString& path) {
                                                            // The folder stays writable, so renaming a new file
                                                            // over this one would succeed; the store has to
                                                            // respect the file's own permissions.
                                                            QFile::setPermissions(path, QFile::ReadOwner |
                                                                                            QFile::ReadGroup |
                                                                                            QFile::ReadOther);
                                                        }},
                                           BlockedWrite{"fileInPlaceOfTheFolder",
                                                        [](const QString& path) {
                                                            const QString folder = QFileInfo(path).absolutePath();
                                                            QFile::copy(path, folder + ".saved");
                                                            QDir(folder).removeRecursively();
                                                            QFile::copy(folder + ".saved",
                                                                        folder); // a plain file where the folder was
                                                        }},
                                           BlockedWrite{"folderInPlaceOfTheFile",
                                                        [](const QString& path) {
                                                            QFile::remove(path);
                                                            // The child keeps the folder from being empty, so a
                                                            // plain delete cannot clear it out of the way.
                                                            QDir().mkpath(path + "/inner");
                                                        }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JsonFileStoreTest, AnUnreadableFileIsSetAsideBeforeTheFirstWrite) {
    // QFile creates no folders, so this one has to exist before the open.
    QDir().mkpath(folder.path() + "/config");
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Cut off inside a string, so the document as a whole fails to parse.
        file.write("{\"half\": {\"data\": \"AAA");
    }
    JsonFileStore defaults(settingsPath());
    EXPECT_FALSE(defaults.contains("half"));
    ASSERT_EQ(defaults.setInteger("fresh", 3), std::nullopt);
    QFile aside(settingsPath() + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{\"half\": {\"data\": \"AAA"));
    EXPECT_EQ(JsonFileStore(settingsPath()).integer("fresh"), 3);
}

// Writes `bytes` as the file at `path`, creating its folder.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncate drops any longer old content. A failed assertion leaves only this helper, so the
    // calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Returns a marker when the file cannot be opened, so a missing file does not compare equal to an
// empty one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

TEST_F(JsonFileStoreTest, EachUnreadableFileIsKeptUnderItsOwnName) {
    writeFile(settingsPath(), "first {");
    ASSERT_EQ(JsonFileStore(settingsPath()).setInteger("a", 1), std::nullopt);
    writeFile(settingsPath(), "second {");
    JsonFileStore second(settingsPath());
    // The file did not parse, so any key could have been in it: even one that its text does not
    // name counts as unreadable.
    EXPECT_TRUE(second.isUnreadable("a"));
    ASSERT_EQ(second.setInteger("b", 2), std::nullopt);
    // A start that finds the same unreadable file again makes no second copy of it.
    writeFile(settingsPath(), "second {");
    // The bytes equal those already kept as .unreadable-2, so the write goes ahead without a third
    // copy.
    ASSERT_EQ(JsonFileStore(settingsPath()).setInteger("c", 3), std::nullopt);

    EXPECT_EQ(readFile(settingsPath() + ".unreadable"), "first {");
    EXPECT_EQ(readFile(settingsPath() + ".unreadable-2"), "second {");
    EXPECT_FALSE(QFile::exists(settingsPath() + ".unreadable-3"));
    JsonFileStore reopened(settingsPath());
    EXPECT_EQ(reopened.integer("c"), 3);
    // What the set-aside files held is not readable here, and stays known as such.
    EXPECT_TRUE(reopened.isUnreadable("a"));
    // A key written since then has a known value, whatever the old files held.
    EXPECT_FALSE(reopened.isUnreadable("c"));
}

// The file goes aside byte for byte before a write replaces an entry that does not decode, once per file read;
// writes of other keys keep the entry as it is.
TEST_F(JsonFileStoreTest, AnEntryThatDoesNotDecodeKeepsTheFileAsItWas) {
    // The '!' is outside the base64 alphabet, so only doc fails to decode. The uneven spacing
    // would be lost if the kept copy were written anew from parsed JSON.
    const QByteArray first = R"({"doc": {"data": "not base64!"},   "other": {"integer": "7"}})";
    writeFile(settingsPath(), first);
    JsonFileStore defaults(settingsPath());
    EXPECT_EQ(defaults.value("doc"), std::nullopt);
    EXPECT_TRUE(defaults.isUnreadable("doc"));
    EXPECT_FALSE(defaults.isUnreadable("other"));
    // Unlike in a file that does not parse, a key that is not in this one is known to be absent.
    EXPECT_FALSE(defaults.isUnreadable("absent"));
    ASSERT_EQ(defaults.setInteger("unrelated", 1), std::nullopt);
    EXPECT_FALSE(QFile::exists(settingsPath() + ".unreadable"));
    ASSERT_EQ(defaults.setData("doc", "fresh"), std::nullopt);
    // The damaged entry is already replaced, so this second write makes no further copy.
    ASSERT_EQ(defaults.setData("doc", "again"), std::nullopt);
    EXPECT_FALSE(defaults.isUnreadable("doc"));

    // Turns "YWdhaW4=", the base64 of "again", into text that does not decode, so that a new store
    // meets a second damaged file.
    const QByteArray second = QByteArray(readFile(settingsPath())).replace("\"YWdhaW4=\"", "\"again!\"");
    writeFile(settingsPath(), second);
    JsonFileStore reopened(settingsPath());
    // Removing an unreadable entry loses it just as a write does, so the file is kept aside first
    // here too.
    ASSERT_EQ(reopened.remove("doc"), std::nullopt);
    // The copy holds the file as the store first read it: the unrelated key, saved before doc was
    // replaced, is not in it.
    EXPECT_EQ(readFile(settingsPath() + ".unreadable"), first);
    EXPECT_EQ(readFile(settingsPath() + ".unreadable-2"), second);
    EXPECT_FALSE(QFile::exists(settingsPath() + ".unreadable-3"));
    EXPECT_FALSE(JsonFileStore(settingsPath()).contains("doc"));
    EXPECT_EQ(JsonFileStore(settingsPath()).integer("other"), 7);
}

// A repeated key would lose all but its last copy: the file is not read, says which key, and goes aside whole.
struct RepeatedKey {
    const char* name;
    QByteArray file;
    // The repeated name, which the reason must quote even when it lies deeper than the key asked
    // for.
    const char* key;
    friend void PrintTo(const RepeatedKey& value, std::ostream* out) { *out << value.name; }
};

class SettingsFileRepeatedKey : public JsonFileStoreTest, public ::testing::WithParamInterface<RepeatedKey> {};

TEST_P(SettingsFileRepeatedKey, RefusesTheFileNamingTheKeyAndKeepsItsBytes) {
    writeFile(settingsPath(), GetParam().file);
    JsonFileStore defaults(settingsPath());
    EXPECT_EQ(defaults.value("doc"), std::nullopt);
    EXPECT_TRUE(defaults.isUnreadable("doc"));
    const auto reason = defaults.unreadableReason("doc");
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->contains(QStringLiteral("“%1” appears twice").arg(GetParam().key))) << reason->toStdString();
    // The file can still be written: its bytes are set aside first, then the new value is stored.
    ASSERT_EQ(defaults.setInteger("doc", 1), std::nullopt);
    EXPECT_EQ(readFile(settingsPath() + ".unreadable"), GetParam().file);
    EXPECT_EQ(JsonFileStore(settingsPath()).integer("doc"), 1);
}

// The repeats sit at the top, inside a value, in an object within an array, and in the type
// member. Equal copies count as well: {"k": 1, "k": 1} is refused although no value would be lost.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileRepeatedKey,
    ::testing::Values(RepeatedKey{"topKey", R"({"doc": {"object": {"a": 1}}, "doc": {"object": {}}})", "doc"},
                      RepeatedKey{"insideAValue", R"({"doc": {"object": {"list": [1], "list": 5}}})", "list"},
                      RepeatedKey{"insideAnArray", R"({"doc": {"object": {"l": [{"k": 1, "k": 1}]}}})", "k"},
                      RepeatedKey{"typeKey", R"({"doc": {"integer": "1", "integer": "2"}})", "integer"}),
    [](const auto& info) { return std::string(info.param.name); });

// What sits where the file should be and is no regular file of a sane size is not read: the start goes on at once,
// says why, and nothing is written over it.
struct NotAFile {
    const char* name;
    void (*make)(const QString& path);
    const char* reason;
    friend void PrintTo(const NotAFile& value, std::ostream* out) { *out << value.name; }
};

class SettingsFileOverNotAFile : public JsonFileStoreTest, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(SettingsFileOverNotAFile, IsNotReadAndNotReplaced) {
    QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
    GetParam().make(settingsPath());
    const QFileInfo before(settingsPath());
    JsonFileStore defaults(settingsPath());
    // Read on another thread, so that a read that blocks fails the test instead of hanging it.
    auto reading = std::async(std::launch::async, [&] { return defaults.isUnreadable("doc"); });
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        {
            QFile unblock(settingsPath());
            (void)unblock.open(QIODevice::WriteOnly); // a writer that comes and goes ends a named pipe's wait
        }
        // The pipe has to be released before this wait, and leaving early would not help: the
        // destructor of a future from std::async blocks until its task is done.
        reading.wait();
        FAIL() << "reading the settings blocked";
    }
    EXPECT_TRUE(reading.get());
    EXPECT_EQ(defaults.value("doc"), std::nullopt);
    const auto reason = defaults.unreadableReason("doc");
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->contains(QString::fromUtf8(GetParam().reason))) << reason->toStdString();
    // Unlike with text that does not parse, the write is refused here instead of setting the item
    // aside.
    const auto refused = defaults.setInteger("doc", 1);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->startsWith("Could not save the user defaults to ")) << refused->toStdString();
    const QFileInfo after(settingsPath());
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.isFile(), before.isFile());
    EXPECT_EQ(after.size(), before.size());
}

// A plain open and read would go wrong on these: a pipe without a writer blocks, /dev/zero has no
// end, and the last two links lead to no file. The self link's relative target is resolved in its
// own folder, so it names itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileOverNotAFile,
    ::testing::Values(
        NotAFile{"namedPipe", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0); },
                 "is not a regular file"},
        NotAFile{"linkToADeviceThatNeverEnds", [](const QString& path) { ASSERT_TRUE(QFile::link("/dev/zero", path)); },
                 "is not a regular file"},
        NotAFile{"overTheSizeLimit",
                 [](const QString& path) {
                     QFile file(path);
                     ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                     // One byte over the limit, the smallest size that must be refused.
                     ASSERT_TRUE(file.resize(JsonFileStore::sizeLimit + 1)); // sparse
                 },
                 "larger than 64 MB"},
        // A link to a drive not mounted yet: a first launch's presets would replace the link.
        NotAFile{"linkToNothing",
                 [](const QString& path) {
                     ASSERT_TRUE(QFile::link(QFileInfo(path).absolutePath() + "/unmounted/show.json", path));
                 },
                 "is a link to"},
        NotAFile{
            "linkToItself",
            [](const QString& path) { ASSERT_EQ(::symlink("settings.json", QFile::encodeName(path).constData()), 0); },
            "is a link to"}),
    [](const auto& info) { return std::string(info.param.name); });

// A settings file kept elsewhere (a synchronised folder) and linked in stays linked: a change goes to the file the
// link names, not over the link.
TEST_F(JsonFileStoreTest, AChangeIsWrittenThroughALinkToTheFile) {
    const QString kept = folder.path() + QStringLiteral("/synced/quorvel.json");
    writeFile(kept, R"({"a": {"integer": "1"}})");
    QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
    ASSERT_TRUE(QFile::link(kept, settingsPath()));

    JsonFileStore defaults(settingsPath());
    EXPECT_EQ(defaults.integer("a"), 1);
    EXPECT_EQ(defaults.setInteger("a", 2), std::nullopt);

    EXPECT_TRUE(QFileInfo(settingsPath()).isSymLink());
    // Read at the target itself, to prove that the change arrived there.
    EXPECT_EQ(JsonFileStore(kept).integer("a"), 2);
    EXPECT_EQ(JsonFileStore(settingsPath()).integer("a"), 2);
    // No temporary file may stay in the folder the link leads to.
    const QStringList beside = QDir(folder.path() + "/synced").entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(beside, QStringList{"quorvel.json"});
}

// A crash can leave our temporary file beside the store; only ours go at the next start. The user's own copies
// stay, even those that hold a document this store wrote.
TEST_F(JsonFileStoreTest, OnlyOurTemporaryFilesLeftByACrashAreRemovedAtStart) {
    const QByteArray document = R"({"a": {"integer": "1"}})";
    writeFile(settingsPath(), document);
    // Ours carry a leading dot, the store's file name, "quorvel-save-" with six characters, and
    // .tmp at the end.
    const QStringList ours{".settings.json.quorvel-save-Ab12Cd.tmp", ".settings.json.quorvel-save-QwErTy.tmp"};
    // Near misses, among them an added ending, three characters instead of six, and the name of
    // another file.
    const QStringList others{"settings.json.backup",
                             "settings.json.before",
                             "settings.json.bak",
                             "settings.json.QwErTy",
                             "settings.json.saving-Ab12Cd",
                             "settings.json.unreadable",
                             ".settings.json.quorvel-save-Ab12Cd.tmp.mine",
                             ".settings.json.quorvel-save-Ab1.tmp",
                             ".notes.json.quorvel-save-Ab12Cd.tmp"};
    // Every file gets the same valid document, so only the name can decide what goes.
    for (const auto& name : ours + others)
        writeFile(folder.path() + "/config/" + name, document);

    EXPECT_EQ(JsonFileStore(settingsPath()).integer("a"), 1);
    // The store's own file belongs in the result, and sorting brings the list into the order of
    // the folder listing.
    QStringList expected = others + QStringList{"settings.json"};
    expected.sort();
    EXPECT_EQ(QDir(folder.path() + "/config").entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

} // namespace
