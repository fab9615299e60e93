/*
 * Checks how a settings document is written as JSON and read back. One group of tests fixes what
 * is stored: optional keys appear only once they have been set, unknown keys are dropped, and
 * script approval is never written. Another compares the bytes toJson produces with those of Qt's
 * own writer. The last group feeds in malformed documents, which must fail as a whole with a
 * DecodingError. Reading does not validate, so well-formed documents with unusable values still
 * load.
 */
#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/VarnelSettings.hpp"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace {
// QJsonObject returns its keys sorted, so the expected lists are alphabetical and say nothing of
// the order in the text. Bytes that are not a JSON object give an empty list.
QStringList keysOf(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object().keys();
}

// Leaves the script unapproved; tests that need approval ask for it themselves.
LocalAction script(const QString& address, const QString& source) {
    LocalAction action;
    action.setName(QStringLiteral("Lights"));
    action.setAddress(address);
    action.setSource(source);
    action.setEnabled(true);
    return action;
}

// A document with every field set and every record kind present.
VarnelSettings everything() {
    VarnelSettings settings;
    settings.port = 9100;
    Mapping specific(QStringLiteral("/deck"), Action::keynotePresentation);
    specific.presentationPath = QStringLiteral("/Users/show/Deck.key");
    // The length is given because the data holds a zero byte: 4 + 1 + 4 bytes. Without it the
    // array would end after "book", and the test would not show that binary data survives.
    specific.presentationBookmark = QByteArray("book\x00mark", 9);
    specific.displayName = QStringLiteral("Deck – opening");
    specific.setEnabled(false);
    settings.mappings.append(specific);
    // Each of the four switches is set to the opposite of its default. A switch lost on the way
    // would read back as the default and break the comparison.
    settings.setReturnToZEDIAfterPresentation(false);
    settings.setRestoreZEDIExternalOutput(true);
    settings.setStartReceiverOnLaunch(true);
    settings.setMaskZEDIDisplayTransition(false);
    LocalAction shell = script(QStringLiteral("/lights"), QStringLiteral("echo on"));
    shell.setLanguage(LocalAction::Language::shell);
    settings.setLocalActions({shell});
    // One action has an application and the other an empty bundle identifier. The address of the
    // web page holds an escaped space and a query, which must come back unchanged.
    settings.setVisualActions(
        {VisualAction(QStringLiteral("Menu"), QStringLiteral("/menu"), QStringLiteral("com.example.app"),
                      VisualAction::Menu{{QStringLiteral("File"), QStringLiteral("Export…")}}),
         VisualAction(QStringLiteral("Site"), QStringLiteral("/web"), QString(),
                      VisualAction::Web{QUrl(QStringLiteral("https://example.com/a%20b?q=1"))})});
    ApplicationWorkspace workspace;
    // Fills both halves of the workspace: one application marked as a favourite and one removed.
    workspace.toggleFavorite(QStringLiteral("com.spotify.client"), QStringLiteral("Spotify"));
    workspace.remove(QStringLiteral("libreoffice-impress"));
    settings.setWorkspace(workspace);
    SequenceMapping sequence;
    sequence.name = QStringLiteral("Opening");
    // A wait of 20 tenths, which is 2 seconds, beside a script, so the list mixes two kinds of
    // step.
    sequence.steps = {SequenceStep::Wait{QUuid::createUuid(), 20},
                      script(QStringLiteral("/show/sequence"), QStringLiteral("say hi"))};
    settings.setSequences({sequence});
    return settings;
}
} // namespace

TEST(VarnelSettings, DefaultDocumentHasTheExamplesAndEveryOptionalAbsent) {
    const VarnelSettings settings;
    EXPECT_EQ(settings.port, 9000);
    EXPECT_EQ(settings.mappings, Mapping::examples());
    EXPECT_EQ(VarnelSettings::mappingLimit, 128);
    // Only the two required keys are written. The optional ones stay out until their setter has
    // been called.
    EXPECT_EQ(keysOf(settings.toJson()), (QStringList{"mappings", "port"}));
}

TEST(VarnelSettings, AMinimalDocumentReadsWithEveryDefault) {
    const VarnelSettings settings = VarnelSettings::fromJson(R"({"port": 9000, "mappings": []})");
    EXPECT_EQ(settings.port, 9000);
    EXPECT_TRUE(settings.mappings.isEmpty());
    EXPECT_TRUE(settings.returnToZEDIAfterPresentation());
    EXPECT_FALSE(settings.restoreZEDIExternalOutput());
    EXPECT_FALSE(settings.startReceiverOnLaunch());
    EXPECT_TRUE(settings.maskZEDIDisplayTransition());
    // False because restoring the output is off by default, although returning is on.
    EXPECT_FALSE(settings.needsAccessibilityForZEDIOutput());
    EXPECT_TRUE(settings.localActions().isEmpty());
    EXPECT_TRUE(settings.visualActions().isEmpty());
    EXPECT_TRUE(settings.sequences().isEmpty());
    EXPECT_EQ(settings.workspace(), ApplicationWorkspace());
    // The getters above supplied defaults without storing them, so the document is written back
    // just as short as it was read.
    EXPECT_EQ(settings.toJson(), QByteArray(R"({"mappings":[],"port":9000})"));
}

// Pairs a switch's accessors with its JSON key, which may differ from the accessor names:
// startReceiverOnLaunch is stored as autoStartReceiver.
struct SwitchCase {
    const char* name;
    std::function<bool(const VarnelSettings&)> get;
    std::function<void(VarnelSettings&, bool)> set;
    const char* key;
    // What the getter returns while the key is absent or null.
    bool byDefault;
};

class Switches : public ::testing::TestWithParam<SwitchCase> {};

// A switch has three stored states: absent, true and false. This test shows that writing the
// default value is not the same as leaving the switch alone.
TEST_P(Switches, ReadTheirDefaultAndPersistOnceWritten) {
    const auto& c = GetParam();
    EXPECT_EQ(c.get(VarnelSettings::fromJson(R"({"port":1,"mappings":[]})")), c.byDefault);
    EXPECT_EQ(c.get(VarnelSettings::fromJson(
                  QStringLiteral(R"({"port":1,"mappings":[],"%1":null})").arg(QLatin1StringView(c.key)).toUtf8())),
              c.byDefault)
        << "null reads as absent";
    // One of the two values equals the default whichever switch is tested, so both the changed and
    // the unchanged case are covered.
    for (const bool value : {true, false}) {
        VarnelSettings settings;
        c.set(settings, value);
        EXPECT_EQ(c.get(settings), value);
        const QJsonObject json = QJsonDocument::fromJson(settings.toJson()).object();
        // Has to come before the value is read, because toBool() gives false for a missing key and
        // would hide the loss of a stored false.
        ASSERT_TRUE(json.contains(QLatin1StringView(c.key))) << "written even when equal to the default";
        EXPECT_EQ(json.value(QLatin1StringView(c.key)).toBool(), value);
        EXPECT_EQ(c.get(VarnelSettings::fromJson(settings.toJson())), value);
    }
}

// Two switches default to true and two to false, so neither default can pass by accident for the
// other.
INSTANTIATE_TEST_SUITE_P(
    VarnelSettings, Switches,
    ::testing::Values(SwitchCase{"returnToZEDI", &VarnelSettings::returnToZEDIAfterPresentation,
                                 &VarnelSettings::setReturnToZEDIAfterPresentation, "returnToZEDI", true},
                      SwitchCase{"restoreExternalOutput", &VarnelSettings::restoreZEDIExternalOutput,
                                 &VarnelSettings::setRestoreZEDIExternalOutput, "restoreExternalOutput", false},
                      SwitchCase{"autoStartReceiver", &VarnelSettings::startReceiverOnLaunch,
                                 &VarnelSettings::setStartReceiverOnLaunch, "autoStartReceiver", false},
                      SwitchCase{"maskZEDITransition", &VarnelSettings::maskZEDIDisplayTransition,
                                 &VarnelSettings::setMaskZEDIDisplayTransition, "maskZEDITransition", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer is derived from two switches. Returning is on by default, so turning on the restoring
// of output is enough to make it true.
TEST(VarnelSettings, NeedsAccessibilityOnlyWhenReturningAndRestoringOutput) {
    VarnelSettings settings;
    settings.setRestoreZEDIExternalOutput(true);
    EXPECT_TRUE(settings.needsAccessibilityForZEDIOutput());
    settings.setReturnToZEDIAfterPresentation(false);
    // Restoring is still switched on here; without the return it no longer counts.
    EXPECT_FALSE(settings.needsAccessibilityForZEDIOutput());
}

// A list that was set to empty differs from one that was never set: the first is written as [],
// the second is left out.
TEST(VarnelSettings, AnEmptyListIsStoredAsAnEmptyList) {
    VarnelSettings settings;
    settings.setLocalActions({});
    settings.setVisualActions({});
    settings.setSequences({});
    const QJsonObject json = QJsonDocument::fromJson(settings.toJson()).object();
    for (const char* key : {"savedLocalActions", "savedVisualActions", "savedSequences"}) {
        // A missing key gives an undefined value, whose toArray() is empty too, so the type is
        // asserted first.
        ASSERT_TRUE(json.value(QLatin1StringView(key)).isArray()) << key;
        EXPECT_TRUE(json.value(QLatin1StringView(key)).toArray().isEmpty()) << key;
    }
    // The same holds for a workspace equal to the default one: setting it is enough to have it
    // written.
    settings.setWorkspace(ApplicationWorkspace());
    EXPECT_TRUE(QJsonDocument::fromJson(settings.toJson()).object().contains("applicationWorkspace"));
}

TEST(VarnelSettings, CarriesTheExperimentalSettleDelayThroughUnchanged) {
    // Written with sorted keys and no spaces, just as toJson writes, so the result can be compared
    // byte for byte.
    const QByteArray stored = R"({"experimentalSettleDelay":350,"mappings":[],"port":9000})";
    const VarnelSettings settings = VarnelSettings::fromJson(stored);
    EXPECT_EQ(settings.toJson(), stored);
    EXPECT_EQ(settings.maskZEDIDisplayTransition(), VarnelSettings().maskZEDIDisplayTransition());
    // The delay must be a whole number; a fraction is refused, not rounded.
    EXPECT_THROW(VarnelSettings::fromJson(R"({"experimentalSettleDelay":0.5,"mappings":[],"port":9000})"),
                 DecodingError);
}

// Reading on would keep only the last copy: the first list of guided actions would be lost without a word.
TEST(VarnelSettings, RefusesADocumentThatHoldsAKeyTwiceNamingTheKey) {
    // The second copy is null, which reads as absent, so keeping the last copy would drop the list
    // entirely.
    const QByteArray twice = R"({"port":9000,"mappings":[],"savedVisualActions":[],"savedVisualActions":null})";
    try {
        (void)VarnelSettings::fromJson(twice);
        FAIL() << "a document with a repeated key was read";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The key “savedVisualActions” appears twice in one object; only "
                                                  "one copy of each key is allowed."));
    }
}

TEST(VarnelSettings, IgnoresAndDropsUnknownKeys) {
    // An unknown key is no error, whatever its value, but it is not kept: saving the document
    // again loses it.
    const VarnelSettings settings =
        VarnelSettings::fromJson(R"({"port":9000,"mappings":[],"futureSwitch":true,"nested":{"a":[1,2]}})");
    EXPECT_EQ(settings.toJson(), QByteArray(R"({"mappings":[],"port":9000})"));
}

// Every comparison here rests on everything(), so a new field is covered only once it is set
// there.
TEST(VarnelSettings, RoundTripsEveryRecordKindAsCompactJsonWithSortedKeys) {
    const VarnelSettings settings = everything();
    const QByteArray json = settings.toJson();
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_FALSE(json.contains(": "));
    // An optional value that is absent is left out and never written as null.
    EXPECT_FALSE(json.contains("null"));
    EXPECT_TRUE(json.startsWith(R"({"applicationWorkspace":)")) << json.constData();
    EXPECT_EQ(keysOf(json), (QStringList{"applicationWorkspace", "autoStartReceiver", "mappings", "maskZEDITransition",
                                         "port", "restoreExternalOutput", "returnToZEDI", "savedLocalActions",
                                         "savedSequences", "savedVisualActions"}));
    // QUuid gives lower-case text with braces by default, hence the explicit conversion.
    const QString id = settings.mappings.first().id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_TRUE(json.contains(id.toLatin1())) << "UUIDs in the canonical upper-case form";
    // Bytes are stored as base64, which carries the zero byte safely through the text.
    EXPECT_TRUE(json.contains(QByteArray("book\x00mark", 9).toBase64()));

    const VarnelSettings read = VarnelSettings::fromJson(json);
    EXPECT_EQ(read, settings);
    // Writing what was read gives the same bytes again, so loading and saving do not change a
    // stored document.
    EXPECT_EQ(read.toJson(), json);
}

TEST(VarnelSettings, WritesByteForByteWhatTheQtJsonWriterWrites) {
    // Gathers the characters a JSON writer can treat differently: quotes, backslash, slash,
    // control characters, DEL, the line separator, and text outside the basic plane. The x keeps
    // the two surrogates apart, so each stays unpaired and has no valid UTF-8 form.
    const QString tricky = QStringLiteral("q\"b\\s/t\tn\nr\rf\fb\b\x01\x1f\x7f é – \u2028 中 ") +
                           QString::fromUcs4(U"\U0001F600", 1) + QChar(0xD800) + u'x' + QChar(0xDC00);
    VarnelSettings settings = everything();
    // Out of range on purpose. Writing does not validate, so the sign has to come out correctly.
    settings.port = -7;
    Mapping mapping(tricky, Action::shortcut, tricky, tricky);
    mapping.displayName = tricky;
    mapping.spotifyContent = tricky;
    mapping.presentationPath = tricky;
    // The smallest 64-bit value has no positive counterpart, so a writer that negates before
    // printing digits would overflow.
    mapping.fadeTenths = std::numeric_limits<qint64>::min();
    mapping.presentationBookmark = QByteArray();
    mapping.disabled = false;
    settings.mappings.append(mapping);
    // A record with nothing filled in, to compare how defaults and absent values are written.
    settings.mappings.append(Mapping());
    QList<VisualAction> guided = settings.visualActions();
    // quint64(-1) is 18446744073709551615, the largest unsigned value, which does not fit in a
    // signed 64-bit integer.
    guided.append(
        VisualAction(tricky, tricky, tricky, VisualAction::Keyboard{RecordedShortcut{127, quint64(-1), tricky}}));
    guided.append(VisualAction(QStringLiteral("k"), QStringLiteral("/k"), QStringLiteral("b"),
                               VisualAction::Keyboard{RecordedShortcut{0, 0x1E0000, QStringLiteral("⌘")}}));
    // The path holds a space, an accent, # and ?. Taken as a local file they belong to the name
    // and must not be read as a fragment or query.
    guided.append(VisualAction(QStringLiteral("f"), QStringLiteral("/f"), QString(),
                               VisualAction::File{QUrl::fromLocalFile(QStringLiteral("/Users/a b/é#?.key"))}));
    guided.append(
        VisualAction(QStringLiteral("o"), QStringLiteral("/o"), QStringLiteral("b"), VisualAction::OpenApp{}));
    guided.append(VisualAction(QStringLiteral("m"), QStringLiteral("/m"), QStringLiteral("b"), VisualAction::Menu{}));
    settings.setVisualActions(guided);
    ApplicationWorkspace workspace = settings.workspace();
    // Object keys must come out in Qt's order. By UTF-16 units the emoji begins with 0xD83D and
    // sorts before U+FFFD; by code point or UTF-8 bytes it would sort after it.
    for (const QString& id : {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("\u00C9"),
                              QStringLiteral("\uFFFD"), QString::fromUcs4(U"\U0001F600", 1), tricky, QString()})
        workspace.include(id, tricky);
    for (const QString& id : {QStringLiteral("z"), QStringLiteral("\uFFFD"), QString::fromUcs4(U"\U0001F600", 1)})
        workspace.hidden.insert(id);
    settings.setWorkspace(workspace);
    SequenceMapping sequence;
    sequence.name = tricky;
    // Uses three kinds of step, with a null UUID and a negative wait that validation would refuse.
    sequence.steps = {mapping, guided.first(), SequenceStep::Wait{QUuid(), -1}};
    QList<SequenceMapping> sequences = settings.sequences();
    sequences.append(sequence);
    sequences.append(SequenceMapping());
    settings.setSequences(sequences);
    // This field has its own document here, with the smallest 64-bit number.
    const QByteArray settleDelay = R"({"experimentalSettleDelay":-9223372036854775808,"mappings":[],"port":1})";

    // Both sides start from the same settings: toJson directly, and Qt's writer applied to
    // toJsonObject. Any difference in escaping, number format or key order shows up here.
    EXPECT_EQ(settings.toJson().toStdString(),
              QJsonDocument(settings.toJsonObject()).toJson(QJsonDocument::Compact).toStdString());
    const VarnelSettings delayed = VarnelSettings::fromJson(settleDelay);
    EXPECT_EQ(delayed.toJson().toStdString(),
              QJsonDocument(delayed.toJsonObject()).toJson(QJsonDocument::Compact).toStdString());
    // Compares with the literal text as well, since the two writers could agree and still both
    // have lost digits of the large number.
    EXPECT_EQ(delayed.toJson().toStdString(), settleDelay.toStdString());
}

TEST(VarnelSettings, ApprovalNeverPersists) {
    LocalAction approved = script(QStringLiteral("/lights"), QStringLiteral("Caf\u00E9"));
    approved.approve();
    SequenceMapping sequence;
    sequence.name = QStringLiteral("S");
    sequence.steps = {approved};
    // The address is changed before approval is given, so the step is approved in its final form.
    sequence.steps.first().script()->setAddress(sequence.address);
    sequence.steps.first().script()->approve();
    VarnelSettings settings;
    settings.setLocalActions({approved});
    settings.setSequences({sequence});

    const VarnelSettings read = VarnelSettings::fromJson(settings.toJson());
    EXPECT_FALSE(read.localActions().first().isApproved());
    EXPECT_TRUE(read.sequences().first().unapproved());
    // The two documents differ in memory although their JSON is the same, so a document with
    // approved scripts never equals its reloaded copy.
    EXPECT_NE(read, settings) << "approval is part of equality";
    EXPECT_EQ(read.toJson(), settings.toJson()) << "approval is never written";

    // Works on a copy of the list, so the stored settings are left as they were.
    QList<LocalAction> scripts = settings.localActions();
    scripts.first().setSource(QStringLiteral("Caf\u00E9"));
    EXPECT_TRUE(scripts.first().isApproved()) << "the same source keeps the approval";
    // Unlike addresses, sources are compared exactly: é as one code point and e with a combining
    // accent count as different scripts.
    scripts.first().setSource(QStringLiteral("Cafe\u0301"));
    EXPECT_FALSE(scripts.first().isApproved()) << "a canonically equal source is another text to run";
}

// Where message is set the full text is compared; otherwise the kind of exception and a non-empty
// text are enough.
struct BadDocument {
    const char* name;
    const char* json;
    const char* message; // nullptr: any decoding error
};

class DocumentDecoding : public ::testing::TestWithParam<BadDocument> {};

TEST_P(DocumentDecoding, FailsAsAWhole) {
    const auto& c = GetParam();
    try {
        // If this returns, FAIL below ends the test; the catch block is reached only when reading
        // threw.
        VarnelSettings::fromJson(c.json);
        FAIL() << "decoded";
    } catch (const std::exception& error) {
        // Everything derived from std::exception is caught, then the type is checked, so a wrong
        // kind of exception is reported as a failed expectation.
        EXPECT_NE(dynamic_cast<const DecodingError*>(&error), nullptr);
        EXPECT_GT(std::strlen(error.what()), 0u);
        if (c.message) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// These are macros, not constants, because adjacent string literals are joined only while
// compiling. MAPPING is a complete, readable record.
#define MAPPING R"({"id":"3D1F8F4C-6C2A-4C35-9C1E-7E3B6A0D2F11","address":"/a","action":"Keynote Next","shortcut":""})"
// Carries its own quotation marks, so it stands directly after "id": in the pieces below. It
// differs from the id inside MAPPING in the last digit.
#define UUID "\"3D1F8F4C-6C2A-4C35-9C1E-7E3B6A0D2F12\""

// One bad value is enough to refuse the whole document, however deep it lies: a wait of 0.5 tenths
// inside a step of a sequence fails like a missing port. Operations and steps are stored as
// objects with exactly one key naming the kind, so two keys are an error.
INSTANTIATE_TEST_SUITE_P(
    VarnelSettings, DocumentDecoding,
    ::testing::Values(
        BadDocument{"notJson", R"({"port":9000,)", nullptr}, BadDocument{"notAnObject", R"([9000])", nullptr},
        BadDocument{"noPort", R"({"mappings":[]})", nullptr}, BadDocument{"noMappings", R"({"port":9000})", nullptr},
        BadDocument{"nullPort", R"({"port":null,"mappings":[]})", nullptr},
        BadDocument{"fractionalPort", R"({"port":9000.5,"mappings":[]})", nullptr},
        BadDocument{"textPort", R"({"port":"9000","mappings":[]})", nullptr},
        BadDocument{"mappingsNotAList", R"({"port":9000,"mappings":{}})", nullptr},
        BadDocument{"unknownAction",
                    R"({"port":9000,"mappings":[{"id":)" UUID
                    R"(,"address":"/a","action":"Keynote stop","shortcut":""}]})",
                    "Unknown action: Keynote stop"},
        BadDocument{"mappingWithoutShortcut",
                    R"({"port":9000,"mappings":[{"id":)" UUID R"(,"address":"/a","action":"Keynote Next"}]})", nullptr},
        BadDocument{"switchOfWrongType", R"({"port":9000,"mappings":[],"returnToZEDI":"yes"})", nullptr},
        BadDocument{"localActionWithoutLanguage",
                    R"({"port":9000,"mappings":[)" MAPPING R"(],"savedLocalActions":[{"id":)" UUID
                    R"(,"name":"n","address":"/b","source":"s","enabled":true}]})",
                    nullptr},
        BadDocument{"localActionsNotAList", R"({"port":9000,"mappings":[],"savedLocalActions":{}})", nullptr},
        BadDocument{
            "guidedActionWithTwoOperations",
            R"({"port":9000,"mappings":[],"savedVisualActions":[{"id":)" UUID
            R"(,"name":"n","address":"/b","bundleID":"x","enabled":true,"operation":{"openApp":{},"menu":{"_0":["a","b"]}}}]})",
            "Invalid number of keys found, expected one."},
        BadDocument{"sequenceStepWithTwoCases",
                    R"({"port":9000,"mappings":[],"savedSequences":[{"id":)" UUID
                    R"(,"name":"n","address":"/b","enabled":true,"steps":[{"wait":{"id":)" UUID
                    R"(,"tenths":5},"standard":{"_0":)" MAPPING R"(}}]}]})",
                    "Invalid number of keys found, expected one."},
        BadDocument{"waitWithFractionalTenths",
                    R"({"port":9000,"mappings":[],"savedSequences":[{"id":)" UUID
                    R"(,"name":"n","address":"/b","enabled":true,"steps":[{"wait":{"id":)" UUID
                    R"(,"tenths":0.5}}]}]})",
                    nullptr},
        BadDocument{"workspaceWithoutHidden",
                    R"({"port":9000,"mappings":[],"applicationWorkspace":{"applications":{}}})", nullptr},
        BadDocument{
            "applicationWithoutFavorite",
            R"({"port":9000,"mappings":[],"applicationWorkspace":{"applications":{"a":{"name":"A"}},"hidden":[]}})",
            nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VarnelSettings, DecodingDoesNotValidate) {
    // Port 0, the same mapping twice, and a sequence with no name, a bad address and no steps all
    // break validation rules, yet each value has the right JSON type and is read. Callers must run
    // the validators themselves.
    const VarnelSettings settings =
        VarnelSettings::fromJson(R"({"port":0,"mappings":[)" MAPPING "," MAPPING R"(],"savedSequences":[{"id":)" UUID
                                 R"(,"name":"","address":"bad","enabled":true,"steps":[]}]})");
    EXPECT_EQ(settings.port, 0);
    // Both copies survive reading, though they share an id and an address.
    EXPECT_EQ(settings.mappings.size(), 2);
    EXPECT_EQ(settings.sequences().size(), 1);
}
