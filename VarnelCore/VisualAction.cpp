/*
 * Checks, compares and stores guided actions as JSON, and turns typed text into web addresses.
 * Decoding tests only the shape and width of the values, so a record fresh from fromJson() may
 * still break the rules that validate() applies. Both URL operations share one text form, fully
 * encoded, for writing and for the web check. webURL() is the single gate for web addresses:
 * validate() sends a stored address back through it, and suggestedWebURL() ends in it after adding
 * a scheme.
 */
#include "VarnelCore/VisualAction.hpp"

#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/OSC.hpp"
#include "VarnelCore/Text.hpp"

namespace {

// These limits count UTF-8 bytes, not characters: a name of 64 letters that take two bytes each
// already fills the 128. The error texts in validate() spell out the name limit by hand, so the
// two must change together.
constexpr qsizetype nameLimit = 128;
constexpr qsizetype bundleIDLimit = 255;
constexpr qsizetype menuTitleLimit = 512;
constexpr qsizetype pathLimit = 4096;
constexpr qsizetype webLimit = 4096;

constexpr QLatin1StringView openAppKey{"openApp"};
constexpr QLatin1StringView keyboardKey{"keyboard"};
constexpr QLatin1StringView menuKey{"menu"};
constexpr QLatin1StringView fileKey{"file"};
constexpr QLatin1StringView webKey{"web"};

bool isFileOrWeb(const VisualAction::Operation& operation) {
    return std::holds_alternative<VisualAction::File>(operation) ||
           std::holds_alternative<VisualAction::Web>(operation);
}

bool validShortcut(const RecordedShortcut& shortcut) {
    // Clearing the allowed bits must leave nothing: 0x120000 passes, while 0x10000 leaves a bit
    // outside 0x1E0000 and fails. No modifiers at all is accepted.
    return shortcut.key <= 127 && (shortcut.modifiers & ~RecordedShortcut::allowedModifiers) == 0 &&
           !shortcut.displayName.isEmpty();
}

bool validMenu(const QStringList& titles) {
    // A path needs at least a menu and an item, so a lone "File" is refused; one empty or overlong
    // title refuses the whole path.
    if (titles.size() < 2 || titles.size() > 8)
        return false;
    for (const auto& title : titles) {
        const qsizetype bytes = Text::utf8Length(title);
        if (bytes < 1 || bytes > menuTitleLimit)
            return false;
    }
    return true;
}

bool validFile(const QUrl& url) {
    if (!url.isLocalFile())
        return false;
    const QString path = url.path(QUrl::FullyDecoded);
    return path.startsWith(u'/') && Text::utf8Length(path) <= pathLimit;
}

QString urlText(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

bool isWhiteSpace(char32_t scalar) {
    return QChar::isSpace(scalar);
}

// The authority of "<scheme>://<authority>..." as written, or none when the text has no "//" after its scheme.
std::optional<QStringView> writtenAuthority(QStringView text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0 || !text.mid(colon + 1).startsWith(u"//"))
        return std::nullopt;
    const qsizetype start = colon + 3;
    qsizetype end = start;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    return text.mid(start, end - start);
}

QUrl readURL(const QJsonValue& value) {
    const QUrl url(JsonForm::string(value, JsonForm::payloadKey), QUrl::StrictMode);
    // An empty URL is turned away here with a decoding error. The scheme is not looked at, so a
    // web address read as a file operation is caught only by validate().
    if (!url.isValid() || url.isEmpty())
        throw DecodingError(QStringLiteral("Expected a URL for key \"_0\"."));
    return url;
}

// Order and count matter, but an accented letter stored as one code point equals the same letter
// stored as base plus combining mark, which a plain list comparison would treat as different.
bool sameTitles(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!Text::canonicallyEqual(a[i], b[i]))
            return false;
    }
    return true;
}

} // namespace

QJsonObject RecordedShortcut::toJson() const {
    return {{QLatin1StringView("key"), int(key)},
            {QLatin1StringView("modifiers"), JsonForm::fromUnsigned(modifiers)},
            {QLatin1StringView("displayName"), displayName}};
}

RecordedShortcut RecordedShortcut::fromJson(const QJsonValue& value) {
    using namespace JsonForm;
    const QJsonObject object = JsonForm::object(value);
    RecordedShortcut shortcut;
    // The bound of 0xFFFF makes the narrowing cast lossless. It is wider than the 127 that
    // validShortcut() accepts, so a key of 200 decodes and then fails validation.
    shortcut.key =
        quint16(unsignedInteger(required(object, QLatin1StringView("key")), 0xFFFF, QLatin1StringView("key")));
    shortcut.modifiers = unsignedInteger(required(object, QLatin1StringView("modifiers")),
                                         std::numeric_limits<quint64>::max(), QLatin1StringView("modifiers"));
    shortcut.displayName = requiredString(object, QLatin1StringView("displayName"));
    return shortcut;
}

bool operator==(const RecordedShortcut& a, const RecordedShortcut& b) {
    return a.key == b.key && a.modifiers == b.modifiers && Text::canonicallyEqual(a.displayName, b.displayName);
}

bool operator==(const VisualAction::Menu& a, const VisualAction::Menu& b) {
    return sameTitles(a.titles, b.titles);
}

VisualAction::VisualAction(QString name, QString address, QString bundleID, Operation operation)
    : id(QUuid::createUuid()), name(std::move(name)), address(std::move(address)), bundleID(std::move(bundleID)),
      operation(std::move(operation)) {}

void VisualAction::validate() const {
    // The order of the checks decides which message is shown when several rules fail, since the
    // first failure throws.
    if (!OSC::isAddress(address))
        throw InvalidSettings(QStringLiteral("Enter an OSC address beginning with /."));
    if (Text::trimmed(name).isEmpty() || Text::utf8Length(name) > nameLimit)
        throw InvalidSettings(QStringLiteral("Enter an action name of up to 128 bytes."));
    // Only files and web addresses may leave the application empty. The length limit still holds
    // for them when one is given.
    if (Text::utf8Length(bundleID) > bundleIDLimit || (bundleID.isEmpty() && !isFileOrWeb(operation)))
        throw InvalidSettings(QStringLiteral("Choose an installed application."));
    if (const auto* keyboard = std::get_if<Keyboard>(&operation); keyboard && !validShortcut(keyboard->shortcut))
        throw InvalidSettings(QStringLiteral("Record a keyboard shortcut."));
    if (const auto* menu = std::get_if<Menu>(&operation); menu && !validMenu(menu->titles))
        throw InvalidSettings(QStringLiteral("Choose a menu item."));
    if (const auto* file = std::get_if<File>(&operation); file && !validFile(file->url))
        throw InvalidSettings(QStringLiteral("Choose a local file."));
    // The stored URL is checked in its encoded text form, so it meets exactly the rules that typed
    // text meets, including the length limit.
    if (const auto* web = std::get_if<Web>(&operation); web && !webURL(urlText(web->url)))
        throw InvalidSettings(QStringLiteral("Enter a web address starting with https:// or http://."));
}

std::optional<QUrl> VisualAction::webURL(const QString& text) {
    const QString trimmed = Text::trimmed(text);
    if (Text::utf8Length(trimmed) > webLimit)
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1StringView("https") && scheme != QLatin1StringView("http"))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    // QUrl reads "https://@host" as having no user: look at the authority as written.
    const auto authority = writtenAuthority(trimmed);
    // Both tests are needed: the written authority reveals an empty user part that the parsed URL
    // no longer shows. An "@" later in the path is allowed, because the authority ends at the
    // first slash.
    if (!authority || authority->contains(u'@') || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> VisualAction::suggestedWebURL(const QString& text) {
    if (auto url = webURL(text))
        return url;
    const QString trimmed = Text::trimmed(text);
    qsizetype hostEnd = 0;
    while (hostEnd < trimmed.size() && trimmed[hostEnd] != u'/' && trimmed[hostEnd] != u'?' && trimmed[hostEnd] != u'#')
        ++hostEnd;
    const QStringView host = QStringView(trimmed).left(hostEnd);
    // The whole text is scanned, not just the host, so "example.com/a b" is refused as well.
    for (const char32_t scalar : QStringView(trimmed).toUcs4()) {
        if (isWhiteSpace(scalar) || scalar == U'\\')
            return std::nullopt;
    }
    if (host.contains(u':') || host.contains(u'@') || !host.contains(u'.'))
        return std::nullopt;
    const QString candidate = QStringLiteral("https://") + trimmed;
    const QUrl parsed(candidate, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    const QStringList pieces = parsed.host().split(u'.');
    // Refuses doubled, leading and trailing dots, and so guarantees that the last piece tested
    // below is not empty.
    for (const auto& piece : pieces) {
        if (piece.isEmpty())
            return std::nullopt;
    }
    bool hasLetter = false;
    for (const char32_t scalar : QStringView(pieces.last()).toUcs4())
        hasLetter = hasLetter || QChar::isLetter(scalar);
    if (!hasLetter)
        return std::nullopt;
    return webURL(candidate);
}

QJsonObject VisualAction::toJson() const {
    // The leading :: on the operation's writer is required: inside this method the plain name
    // finds the member toJson(), which takes no argument.
    return {{QLatin1StringView("id"), JsonForm::fromUuid(id)},
            {QLatin1StringView("name"), name},
            {QLatin1StringView("address"), address},
            {QLatin1StringView("bundleID"), bundleID},
            {QLatin1StringView("operation"), ::toJson(operation)},
            {QLatin1StringView("enabled"), enabled}};
}

VisualAction VisualAction::fromJson(const QJsonValue& value) {
    using namespace JsonForm;
    const QJsonObject object = JsonForm::object(value);
    VisualAction action;
    action.id = requiredUuid(object, QLatin1StringView("id"));
    action.name = requiredString(object, QLatin1StringView("name"));
    action.address = requiredString(object, QLatin1StringView("address"));
    action.bundleID = requiredString(object, QLatin1StringView("bundleID"));
    action.operation = operationFromJson(required(object, QLatin1StringView("operation")));
    action.enabled = requiredBool(object, QLatin1StringView("enabled"));
    return action;
}

bool operator==(const VisualAction& a, const VisualAction& b) {
    return a.id == b.id && a.enabled == b.enabled && a.operation == b.operation &&
           Text::canonicallyEqual(a.name, b.name) && Text::canonicallyEqual(a.address, b.address) &&
           Text::canonicallyEqual(a.bundleID, b.bundleID);
}

// The visitor needs an overload for each alternative of the variant; a new operation without one
// does not compile. It also needs a key and a case in operationFromJson().
QJsonObject toJson(const VisualAction::Operation& operation) {
    struct Writer {
        QJsonObject operator()(const VisualAction::OpenApp&) const { return JsonForm::caseObject(openAppKey); }
        QJsonObject operator()(const VisualAction::Keyboard& keyboard) const {
            return JsonForm::caseObject(keyboardKey, keyboard.shortcut.toJson());
        }
        QJsonObject operator()(const VisualAction::Menu& menu) const {
            return JsonForm::caseObject(menuKey, JsonForm::fromStrings(menu.titles));
        }
        QJsonObject operator()(const VisualAction::File& file) const {
            return JsonForm::caseObject(fileKey, urlText(file.url));
        }
        QJsonObject operator()(const VisualAction::Web& web) const {
            return JsonForm::caseObject(webKey, urlText(web.url));
        }
    };
    return std::visit(Writer{}, operation);
}

VisualAction::Operation operationFromJson(const QJsonValue& value) {
    const QJsonObject object = JsonForm::object(value, QLatin1StringView("operation"));
    // The case numbers below are positions in this key list, so reordering the list without the
    // cases would read one operation as another. The last key, web, is handled by the default
    // branch.
    switch (JsonForm::caseIndex(object, {openAppKey, keyboardKey, menuKey, fileKey, webKey})) {
    case 0:
        JsonForm::object(object.value(openAppKey), openAppKey); // its content is ignored
        return VisualAction::OpenApp{};
    case 1:
        return VisualAction::Keyboard{RecordedShortcut::fromJson(JsonForm::payload(object, keyboardKey))};
    case 2:
        return VisualAction::Menu{JsonForm::strings(JsonForm::payload(object, menuKey), JsonForm::payloadKey)};
    case 3:
        return VisualAction::File{readURL(JsonForm::payload(object, fileKey))};
    default:
        return VisualAction::Web{readURL(JsonForm::payload(object, webKey))};
    }
}
