/*
 * Checks how a VisualAction is validated, how it recognises web addresses, how it compares and how
 * it passes through JSON. Small builders make an action, and a test case then varies the part it
 * is about, so an expected error can be traced to a rule. Validation, web addresses and refused
 * JSON are driven by tables whose rows carry an input and its expected result; defaults, equality
 * and the written JSON form have tests of their own. No changing state is shared between tests.
 */
#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/VisualAction.hpp"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Operation = VisualAction::Operation;

// The defaults form a shortcut that passes validation, so a case can vary one argument alone:
// shortcut(128) fails for its key only, shortcut(35, 0, {}) for its empty display text only.
RecordedShortcut shortcut(quint16 key = 35, quint64 modifiers = 0x100000, QString display = QStringLiteral("⌘P")) {
    return {key, modifiers, std::move(display)};
}

VisualAction action(Operation operation, QString bundleID = QStringLiteral("com.example.app")) {
    return VisualAction(QStringLiteral("Print"), QStringLiteral("/app/print"), std::move(bundleID),
                        std::move(operation));
}

VisualAction::Menu menu(QStringList titles) {
    return {std::move(titles)};
}
VisualAction::File file(const QString& path) {
    return {QUrl::fromLocalFile(path)};
}
// The URL is built directly rather than through VisualAction::webURL, so validate() also gets to
// see addresses that webURL refuses, such as one with a password.
VisualAction::Web web(const char* text) {
    return {QUrl(QString::fromUtf8(text))};
}

// Turns the exception into a value: nullopt when validate() returns normally, otherwise the
// sentence it threw. An exception of an unrelated type is not caught, so it fails the test instead
// of passing for a validation error.
std::optional<std::string> validationError(const VisualAction& action) {
    try {
        action.validate();
    } catch (const InvalidSettings& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// The letter a takes one byte in UTF-8, so a limit counted in bytes can be hit exactly by a number
// of characters.
QString repeated(qsizetype bytes) {
    return QString(bytes, u'a');
}

// These sentences are compared whole with what InvalidSettings reports, so a change of wording
// there has to be made here too.
const char* const addressSentence = "Enter an OSC address beginning with /.";
const char* const nameSentence = "Enter an action name of up to 128 bytes.";
const char* const appSentence = "Choose an installed application.";
const char* const keyboardSentence = "Record a keyboard shortcut.";
const char* const menuSentence = "Choose a menu item.";
const char* const fileSentence = "Choose a local file.";
const char* const webSentence = "Enter a web address starting with https:// or http://.";

} // namespace

struct ValidationCase {
    const char* name;
    // A function rather than a finished action, so that the action is built inside the running
    // test, not with the table.
    std::function<VisualAction()> make;
    const char* error; // nullptr: valid
};

class VisualActionValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(VisualActionValidation, ReportsTheFirstFailingRule) {
    const VisualAction subject = GetParam().make();
    // Kept for the comparison at the end: validate() may only judge the action, not trim or repair
    // it.
    const VisualAction before = subject;
    const auto error = validationError(subject);
    // The null test has to come first, since building a std::string from a null pointer is
    // undefined.
    if (GetParam().error)
        EXPECT_EQ(error, std::string(GetParam().error));
    else
        EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(subject, before);
}

VisualAction with(VisualAction a, const std::function<void(VisualAction&)>& change) {
    change(a);
    return a;
}

// Limits are tested from both sides: name 128 and 129 bytes, bundle identifier 255 and 256, key
// 127 and 128, menu titles 8 and 9, title length 512 and 513, path 4096 and 4097. An empty bundle
// identifier is refused for OpenApp, Keyboard and Menu but accepted for File and Web, though the
// upper limit still holds for Web. Modifiers 0x1E0000 pass, while 0x110000 fails because of bit
// 0x10000. Bit 63 must fail too, although cutting the value to 32 bits would leave an acceptable
// 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, VisualActionValidation,
    ::testing::Values(
        ValidationCase{"openApp", [] { return action(VisualAction::OpenApp{}); }, nullptr},
        ValidationCase{"badAddressBeforeEmptyName",
                       [] {
                           // Both the address, which lacks its leading slash, and the name are
                           // wrong; the address sentence shows which rule is checked first.
                           return with(action(VisualAction::OpenApp{}), [](auto& a) {
                               a.address = QStringLiteral("print");
                               a.name.clear();
                           });
                       },
                       addressSentence},
        ValidationCase{
            "nameSpaces",
            [] { return with(action(VisualAction::OpenApp{}), [](auto& a) { a.name = QStringLiteral("  "); }); },
            nameSentence},
        ValidationCase{"name128",
                       [] { return with(action(VisualAction::OpenApp{}), [](auto& a) { a.name = repeated(128); }); },
                       nullptr},
        ValidationCase{"name129",
                       [] { return with(action(VisualAction::OpenApp{}), [](auto& a) { a.name = repeated(129); }); },
                       nameSentence},
        ValidationCase{"name127PaddedTo129",
                       [] {
                           // Two spaces and 127 letters make 129 bytes, refused although the
                           // trimmed name would fit. The length is therefore counted before
                           // trimming, while the row with only spaces shows that a blank name
                           // counts as empty.
                           return with(action(VisualAction::OpenApp{}),
                                       [](auto& a) { a.name = QStringLiteral("  ") + repeated(127); });
                       },
                       nameSentence},
        ValidationCase{"emptyBundleOpenApp", [] { return action(VisualAction::OpenApp{}, {}); }, appSentence},
        ValidationCase{"emptyBundleKeyboard", [] { return action(VisualAction::Keyboard{shortcut()}, {}); },
                       appSentence},
        ValidationCase{"emptyBundleMenu",
                       [] {
                           return action(menu({QStringLiteral("File"), QStringLiteral("Print")}), {});
                       },
                       appSentence},
        ValidationCase{"emptyBundleFile", [] { return action(file(QStringLiteral("/tmp/a.txt")), {}); }, nullptr},
        ValidationCase{"emptyBundleWeb", [] { return action(web("https://example.com"), {}); }, nullptr},
        ValidationCase{"bundle255", [] { return action(VisualAction::OpenApp{}, repeated(255)); }, nullptr},
        ValidationCase{"bundle256", [] { return action(VisualAction::OpenApp{}, repeated(256)); }, appSentence},
        ValidationCase{"bundle256Web", [] { return action(web("https://example.com"), repeated(256)); }, appSentence},
        ValidationCase{"key127", [] { return action(VisualAction::Keyboard{shortcut(127)}); }, nullptr},
        ValidationCase{"key128", [] { return action(VisualAction::Keyboard{shortcut(128)}); }, keyboardSentence},
        ValidationCase{"noModifiers", [] { return action(VisualAction::Keyboard{shortcut(35, 0)}); }, nullptr},
        ValidationCase{"allModifiers", [] { return action(VisualAction::Keyboard{shortcut(35, 0x1E0000)}); }, nullptr},
        ValidationCase{"capsLockBit", [] { return action(VisualAction::Keyboard{shortcut(35, 0x110000)}); },
                       keyboardSentence},
        ValidationCase{"highBit", [] { return action(VisualAction::Keyboard{shortcut(35, quint64(1) << 63)}); },
                       keyboardSentence},
        ValidationCase{"emptyDisplay", [] { return action(VisualAction::Keyboard{shortcut(35, 0, {})}); },
                       keyboardSentence},
        ValidationCase{"oneTitle", [] { return action(menu({QStringLiteral("File")})); }, menuSentence},
        ValidationCase{"twoTitles",
                       [] {
                           return action(menu({QStringLiteral("File"), QStringLiteral("Print")}));
                       },
                       nullptr},
        ValidationCase{"eightTitles", [] { return action(menu(QStringList(8, QStringLiteral("M")))); }, nullptr},
        ValidationCase{"nineTitles", [] { return action(menu(QStringList(9, QStringLiteral("M")))); }, menuSentence},
        ValidationCase{"emptyTitle",
                       [] {
                           return action(menu({QStringLiteral("File"), QString()}));
                       },
                       menuSentence},
        ValidationCase{"spaceTitle",
                       [] {
                           // Unlike a name of spaces, a title of one space passes: titles are
                           // tested for emptiness without trimming.
                           return action(menu({QStringLiteral("File"), QStringLiteral(" ")}));
                       },
                       nullptr},
        ValidationCase{"title512",
                       [] {
                           return action(menu({repeated(512), QStringLiteral("x")}));
                       },
                       nullptr},
        ValidationCase{"title513",
                       [] {
                           return action(menu({QStringLiteral("x"), repeated(513)}));
                       },
                       menuSentence},
        ValidationCase{"path4096", [] { return action(file(u'/' + repeated(4095))); }, nullptr},
        ValidationCase{"path4097", [] { return action(file(u'/' + repeated(4096))); }, fileSentence},
        ValidationCase{"httpAsFile",
                       [] { return action(VisualAction::File{QUrl(QStringLiteral("http://example.com/a"))}); },
                       fileSentence},
        ValidationCase{"emptyFile", [] { return action(VisualAction::File{QUrl()}); }, fileSentence},
        ValidationCase{"webUpperScheme", [] { return action(web("HTTP://example.com/x")); }, nullptr},
        ValidationCase{"webUser", [] { return action(web("https://me@example.com")); }, webSentence},
        ValidationCase{"webPassword", [] { return action(web("https://me:pw@example.com")); }, webSentence},
        ValidationCase{"webFtp", [] { return action(web("ftp://example.com")); }, webSentence},
        ValidationCase{"webNoHost", [] { return action(web("https:///path")); }, webSentence},
        ValidationCase{"fileAsWeb", [] { return action(VisualAction::Web{QUrl::fromLocalFile(QStringLiteral("/a"))}); },
                       webSentence}),
    [](const auto& info) { return std::string(info.param.name); });

struct WebCase {
    const char* name;
    QString text;
    std::optional<QString> web;       // webURL, as written
    std::optional<QString> suggested; // suggestedWebURL, as written
};

class WebAddress : public ::testing::TestWithParam<WebCase> {};

TEST_P(WebAddress, AcceptsOnlyHttpAddressesWithAHost) {
    const auto& c = GetParam();
    // Keeps nullopt apart from an empty address, and compares the fully encoded text so that a
    // difference in percent-encoding stays visible.
    const auto text = [](const std::optional<QUrl>& url) -> std::optional<QString> {
        return url ? std::optional(url->toString(QUrl::FullyEncoded)) : std::nullopt;
    };
    EXPECT_EQ(text(VisualAction::webURL(c.text)), c.web);
    EXPECT_EQ(text(VisualAction::suggestedWebURL(c.text)), c.suggested);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebAddress,
    ::testing::Values(
        WebCase{"https", QStringLiteral("https://example.com/a?b#c"), QStringLiteral("https://example.com/a?b#c"),
                QStringLiteral("https://example.com/a?b#c")},
        WebCase{"trimmed", QStringLiteral(" \n http://example.com \r\n"), QStringLiteral("http://example.com"),
                QStringLiteral("http://example.com")},
        WebCase{"port", QStringLiteral("https://example.com:8443/x"), QStringLiteral("https://example.com:8443/x"),
                QStringLiteral("https://example.com:8443/x")},
        WebCase{"emptyUser", QStringLiteral("https://@example.com"), std::nullopt, std::nullopt},
        WebCase{"emptyPassword", QStringLiteral("https://me:@example.com"), std::nullopt, std::nullopt},
        WebCase{"ftp", QStringLiteral("ftp://example.com"), std::nullopt, std::nullopt},
        WebCase{"mailto", QStringLiteral("mailto:me@example.com"), std::nullopt, std::nullopt},
        WebCase{"tooLong", QStringLiteral("https://example.com/") + QString(4077, u'a'), std::nullopt, std::nullopt},
        WebCase{"longest", QStringLiteral("https://example.com/") + QString(4076, u'a'),
                QStringLiteral("https://example.com/") + QString(4076, u'a'),
                QStringLiteral("https://example.com/") + QString(4076, u'a')},
        WebCase{"bareHost", QStringLiteral("example.com"), std::nullopt, QStringLiteral("https://example.com")},
        WebCase{"bareHostWithPath", QStringLiteral(" www.example.com/a/b?q=1#top "), std::nullopt,
                QStringLiteral("https://www.example.com/a/b?q=1#top")},
        WebCase{"bareHostQuery", QStringLiteral("example.com?q=a@b"), std::nullopt,
                QStringLiteral("https://example.com?q=a@b")},
        WebCase{"noDot", QStringLiteral("localhost"), std::nullopt, std::nullopt},
        WebCase{"withPort", QStringLiteral("example.com:8080"), std::nullopt, std::nullopt},
        WebCase{"userBeforeSlash", QStringLiteral("me@example.com/x"), std::nullopt, std::nullopt},
        WebCase{"dottedNumber", QStringLiteral("192.168.0.1"), std::nullopt, std::nullopt},
        WebCase{"trailingDot", QStringLiteral("example.com."), std::nullopt, std::nullopt},
        WebCase{"doubledDot", QStringLiteral("example..com"), std::nullopt, std::nullopt},
        WebCase{"leadingDot", QStringLiteral(".example.com"), std::nullopt, std::nullopt},
        WebCase{"innerSpace", QStringLiteral("example.com/a b"), std::nullopt, std::nullopt},
        WebCase{"innerLineBreak", QStringLiteral("example.com/a\nb"), std::nullopt, std::nullopt},
        WebCase{"backslash", QStringLiteral("example.com\\a"), std::nullopt, std::nullopt},
        WebCase{"letterInLastLabel", QStringLiteral("1.2.3.x4"), std::nullopt, QStringLiteral("https://1.2.3.x4")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VisualActionDefaults, NewActionIsEnabledWithAFreshId) {
    const VisualAction a = action(VisualAction::OpenApp{});
    EXPECT_TRUE(a.enabled);
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(action(VisualAction::OpenApp{}).id, a.id);
}

TEST(VisualActionEquality, ComparesCaseAndPayload) {
    const VisualAction a = action(menu({QStringLiteral("Caf\u00E9"), QStringLiteral("Print")}));
    // Starting from a copy keeps the id the same, which leaves the operation as the only
    // difference.
    VisualAction b = a;
    // The é is one code point in a, but the letter e followed by the combining accent U+0301 in b.
    // The two are canonically equivalent and count as the same title; the plain e below does not.
    b.operation = menu({QStringLiteral("Cafe\u0301"), QStringLiteral("Print")});
    EXPECT_EQ(a, b);
    b.operation = menu({QStringLiteral("Cafe"), QStringLiteral("Print")});
    EXPECT_NE(a, b);
    EXPECT_EQ(Operation(VisualAction::OpenApp{}), Operation(VisualAction::OpenApp{}));
    EXPECT_NE(Operation(file(QStringLiteral("/a"))),
              Operation(VisualAction::Web{QUrl::fromLocalFile(QStringLiteral("/a"))}));
    EXPECT_NE(Operation(VisualAction::Keyboard{shortcut(1)}), Operation(VisualAction::Keyboard{shortcut(2)}));
    b = a;
    b.enabled = false;
    EXPECT_NE(a, b);
}

namespace {
// Goes through the bytes of a document and not just a QJsonObject, so that numbers and text
// outside ASCII are really written out and parsed again.
VisualAction roundTrip(const VisualAction& a) {
    const QByteArray json = QJsonDocument(a.toJson()).toJson(QJsonDocument::Compact);
    return VisualAction::fromJson(QJsonDocument::fromJson(json).object());
}
// QJsonObject keeps its keys sorted and the compact form adds no white space, so the result can be
// compared as one string.
QByteArray operationJson(const Operation& operation) {
    return QJsonDocument(toJson(operation)).toJson(QJsonDocument::Compact);
}
// A literal that does not parse gives an empty object here and no error of its own, so a typing
// mistake in a test's JSON looks like an operation without a key.
Operation readOperation(const char* json) {
    return operationFromJson(QJsonDocument::fromJson(json).object());
}
} // namespace

TEST(VisualActionJson, RoundTripsEveryOperation) {
    // The payloads hold what encoding could damage: signs outside ASCII, spaces and a # in the
    // file path, and percent-encoded bytes in the web address.
    const QList<Operation> operations{
        VisualAction::OpenApp{}, VisualAction::Keyboard{shortcut(35, 0x1E0000, QStringLiteral("⌃⌥⇧⌘P"))},
        menu({QStringLiteral("File"), QStringLiteral("Export…")}),
        file(QStringLiteral("/Users/me/Show notes #1 é.txt")), web("https://example.com/a%20b?q=%C3%A9")};
    for (const auto& operation : operations) {
        VisualAction a = action(operation);
        // New actions are enabled, so only false shows that the flag is read back and not left at
        // its default.
        a.enabled = false;
        EXPECT_EQ(roundTrip(a), a) << operationJson(operation).toStdString();
    }
}

TEST(VisualActionJson, WritesOneCaseKeyWithTheUnnamedPayload) {
    EXPECT_EQ(operationJson(VisualAction::OpenApp{}), QByteArray(R"({"openApp":{}})"));
    EXPECT_EQ(operationJson(VisualAction::Keyboard{shortcut(35, 0x100000, QStringLiteral("P"))}),
              QByteArray(R"({"keyboard":{"_0":{"displayName":"P","key":35,"modifiers":1048576}}})"));
    EXPECT_EQ(operationJson(menu({QStringLiteral("File"), QStringLiteral("Print")})),
              QByteArray(R"({"menu":{"_0":["File","Print"]}})"));
    EXPECT_EQ(operationJson(file(QStringLiteral("/tmp/a b.txt"))),
              QByteArray(R"({"file":{"_0":"file:///tmp/a%20b.txt"}})"));
    EXPECT_EQ(operationJson(web("https://example.com/x")), QByteArray(R"({"web":{"_0":"https://example.com/x"}})"));
    VisualAction a = action(VisualAction::OpenApp{});
    // A fixed id makes the whole text predictable. It is given in lower case and expected in upper
    // case, without braces.
    a.id = QUuid(QStringLiteral("6f1c2a9e-3b4d-4c5e-8f70-1a2b3c4d5e6f"));
    EXPECT_EQ(QJsonDocument(a.toJson()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"address":"/app/print","bundleID":"com.example.app","enabled":true,)"
                         R"("id":"6F1C2A9E-3B4D-4C5E-8F70-1A2B3C4D5E6F","name":"Print","operation":{"openApp":{}}})"));
}

TEST(VisualActionJson, OpenAppIgnoresItsContentAndUnknownKeysAreNotCounted) {
    // The payload and the stray key are both passed over, because OpenApp has nothing to read from
    // its content.
    EXPECT_EQ(readOperation(R"({"openApp":{"_0":5,"x":[]}})"), Operation(VisualAction::OpenApp{}));
    EXPECT_EQ(readOperation(R"({"menu":{"_0":["a","b"]},"note":1})"),
              Operation(menu({QStringLiteral("a"), QStringLiteral("b")})));
}

struct BadOperationCase {
    const char* name;
    const char* json;
    const char* error;
};

class OperationJsonRefuses : public ::testing::TestWithParam<BadOperationCase> {};

TEST_P(OperationJsonRefuses, WithItsError) {
    try {
        readOperation(GetParam().json);
        // Reached only if nothing was thrown; without it, input that decodes would let the test
        // pass.
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_STREQ(error.what(), GetParam().error);
    }
}

// Two operations and none give the same error, since exactly one is required. The key 65536 is one
// more than a quint16 can hold and would wrap to 0, so it has to be refused by range, as does -1
// for the unsigned modifiers. An empty URL is already refused while decoding, before validate()
// could judge it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OperationJsonRefuses,
    ::testing::Values(
        BadOperationCase{"twoCases", R"({"openApp":{},"menu":{"_0":["a","b"]}})",
                         "Invalid number of keys found, expected one."},
        BadOperationCase{"noCase", R"({"other":{}})", "Invalid number of keys found, expected one."},
        BadOperationCase{"noPayload", R"({"web":{}})", "No value for key \"_0\"."},
        BadOperationCase{"payloadType", R"({"menu":{"_0":"File"}})", "Expected an array for key \"_0\"."},
        BadOperationCase{"badURL", R"({"web":{"_0":"https://exa mple.com"}})", "Expected a URL for key \"_0\"."},
        BadOperationCase{"emptyURL", R"({"file":{"_0":""}})", "Expected a URL for key \"_0\"."},
        BadOperationCase{"keyTooBig", R"({"keyboard":{"_0":{"key":65536,"modifiers":0,"displayName":"x"}}})",
                         "Expected an unsigned integer in range for key \"key\"."},
        BadOperationCase{"negativeModifiers", R"({"keyboard":{"_0":{"key":1,"modifiers":-1,"displayName":"x"}}})",
                         "Expected an unsigned integer in range for key \"modifiers\"."},
        BadOperationCase{"noDisplayName", R"({"keyboard":{"_0":{"key":1,"modifiers":0}}})",
                         "No value for key \"displayName\"."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VisualActionJson, RequiresEveryKey) {
    QJsonObject object = action(VisualAction::OpenApp{}).toJson();
    for (const auto& key : object.keys()) {
        // Each turn removes one key from a fresh copy, so object is still complete after the loop.
        QJsonObject missing = object;
        missing.remove(key);
        EXPECT_THROW(VisualAction::fromJson(missing), DecodingError) << key.toStdString();
    }
    // An unknown key is accepted, so an action stored with additional keys can still be read.
    object.insert(QLatin1StringView("future"), 1);
    EXPECT_NO_THROW(VisualAction::fromJson(object));
}
