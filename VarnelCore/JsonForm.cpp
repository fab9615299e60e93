#include "VarnelCore/JsonForm.hpp"

#include <QSet>
#include <QVariant>

#include <cmath>
#include <vector>

DecodingError::DecodingError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

namespace JsonForm {

namespace {

[[noreturn]] void mismatch(const char* expected, QLatin1StringView key) {
    if (key.isEmpty())
        throw DecodingError(QStringLiteral("Expected %1.").arg(QLatin1StringView(expected)));
    throw DecodingError(QStringLiteral("Expected %1 for key \"%2\".").arg(QLatin1StringView(expected), key));
}

constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

bool isWhole(double d) {
    return std::isfinite(d) && std::trunc(d) == d;
}

bool isHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The text of the string whose opening quote is at `json[at]`, escapes resolved; `at` moves past its closing quote.
QString stringAt(QByteArrayView json, qsizetype& at) {
    QString text;
    qsizetype run = ++at;
    const auto flush = [&] { text += QString::fromUtf8(json.sliced(run, at - run)); };
    while (at < json.size() && json[at] != '"') {
        if (json[at] != '\\') {
            ++at;
            continue;
        }
        flush();
        const char escaped = at + 1 < json.size() ? json[at + 1] : '\\';
        at += 2;
        switch (escaped) {
        case 'b':
            text += u'\b';
            break;
        case 'f':
            text += u'\f';
            break;
        case 'n':
            text += u'\n';
            break;
        case 'r':
            text += u'\r';
            break;
        case 't':
            text += u'\t';
            break;
        case 'u': {
            bool ok = false;
            const ushort unit = at + 4 <= json.size() ? json.sliced(at, 4).toByteArray().toUShort(&ok, 16) : 0;
            text += QChar(ok ? unit : 0xFFFD);
            at = std::min(at + 4, json.size());
            break;
        }
        default:
            text += QChar::fromLatin1(escaped);
            break;
        }
        run = at;
    }
    flush();
    ++at;
    return text;
}

} // namespace

std::optional<QString> duplicatedKey(QByteArrayView json) {
    // One entry per open container: the keys seen so far, or none for an array. A loop, not recursion, so that a
    // deeply nested document cannot exhaust the stack.
    std::vector<std::optional<QSet<QString>>> open;
    bool keyNext = false;
    for (qsizetype at = 0; at < json.size();) {
        switch (json[at]) {
        case '{':
            open.emplace_back(QSet<QString>());
            keyNext = true;
            break;
        case '[':
            open.emplace_back(std::nullopt);
            keyNext = false;
            break;
        case '}':
        case ']':
            if (!open.empty())
                open.pop_back();
            keyNext = false;
            break;
        case ',':
            keyNext = !open.empty() && open.back().has_value();
            break;
        case '"': {
            const QString text = stringAt(json, at);
            if (keyNext && !open.empty() && open.back()) {
                if (open.back()->contains(text))
                    return text;
                open.back()->insert(text);
            }
            keyNext = false;
            continue;
        }
        default:
            break;
        }
        ++at;
    }
    return std::nullopt;
}

QString duplicatedKeySentence(const QString& key) {
    return QStringLiteral("The key “%1” appears twice in one object; only one copy of each key is allowed.").arg(key);
}

QJsonObject object(const QJsonValue& value, QLatin1StringView key) {
    if (!value.isObject())
        mismatch("an object", key);
    return value.toObject();
}

QJsonArray array(const QJsonValue& value, QLatin1StringView key) {
    if (!value.isArray())
        mismatch("an array", key);
    return value.toArray();
}

QString string(const QJsonValue& value, QLatin1StringView key) {
    if (!value.isString())
        mismatch("a text", key);
    return value.toString();
}

bool boolean(const QJsonValue& value, QLatin1StringView key) {
    if (!value.isBool())
        mismatch("true or false", key);
    return value.toBool();
}

qint64 integer(const QJsonValue& value, QLatin1StringView key) {
    if (value.isDouble()) {
        // The parser keeps integer literals as 64-bit integers; only other numbers arrive as doubles.
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return number.toLongLong();
        const double d = value.toDouble();
        if (isWhole(d) && d >= -twoTo63 && d < twoTo63)
            return static_cast<qint64>(d);
    }
    mismatch("an integer", key);
}

quint64 unsignedInteger(const QJsonValue& value, quint64 maximum, QLatin1StringView key) {
    if (value.isDouble()) {
        const QVariant number = value.toVariant();
        std::optional<quint64> result;
        if (number.typeId() == QMetaType::LongLong) {
            if (const qint64 n = number.toLongLong(); n >= 0)
                result = static_cast<quint64>(n);
        } else if (const double d = value.toDouble(); isWhole(d) && d >= 0 && d < twoTo64) {
            result = static_cast<quint64>(d);
        }
        if (result && *result <= maximum)
            return *result;
    }
    mismatch("an unsigned integer in range", key);
}

QUuid uuid(const QJsonValue& value, QLatin1StringView key) {
    if (value.isString()) {
        const QString text = value.toString();
        bool wellFormed = text.size() == 36;
        for (qsizetype i = 0; wellFormed && i < text.size(); ++i)
            wellFormed = (i == 8 || i == 13 || i == 18 || i == 23) ? text[i] == u'-' : isHex(text[i]);
        if (wellFormed)
            return QUuid::fromString(text);
    }
    mismatch("a UUID", key);
}

QByteArray bytes(const QJsonValue& value, QLatin1StringView key) {
    if (value.isString()) {
        const QString text = value.toString();
        bool ascii = text.size() % 4 == 0;
        for (qsizetype i = 0; ascii && i < text.size(); ++i)
            ascii = text[i].unicode() < 0x80;
        if (ascii) {
            auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64Encoding |
                                                                               QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return std::move(*decoded);
        }
    }
    mismatch("Base64 data", key);
}

QStringList strings(const QJsonValue& value, QLatin1StringView key) {
    const QJsonArray items = array(value, key);
    QStringList result;
    result.reserve(items.size());
    for (const auto& item : items) {
        if (!item.isString())
            mismatch("an array of texts", key);
        result.append(item.toString());
    }
    return result;
}

QJsonValue fromUuid(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonValue fromBytes(const QByteArray& data) {
    return QString::fromLatin1(data.toBase64());
}

QJsonValue fromUnsigned(quint64 value) {
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value);
    return double(value);
}

QJsonArray fromStrings(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

QJsonValue required(const QJsonObject& object, QLatin1StringView key) {
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        throw DecodingError(QStringLiteral("No value for key \"%1\".").arg(key));
    return *found;
}

std::optional<QJsonValue> optional(const QJsonObject& object, QLatin1StringView key) {
    const auto found = object.constFind(key);
    if (found == object.constEnd() || found->isNull())
        return std::nullopt;
    return *found;
}

QString requiredString(const QJsonObject& object, QLatin1StringView key) {
    return string(required(object, key), key);
}

bool requiredBool(const QJsonObject& object, QLatin1StringView key) {
    return boolean(required(object, key), key);
}

qint64 requiredInteger(const QJsonObject& object, QLatin1StringView key) {
    return integer(required(object, key), key);
}

QUuid requiredUuid(const QJsonObject& object, QLatin1StringView key) {
    return uuid(required(object, key), key);
}

std::optional<QString> optionalString(const QJsonObject& object, QLatin1StringView key) {
    if (const auto value = optional(object, key))
        return string(*value, key);
    return std::nullopt;
}

std::optional<bool> optionalBool(const QJsonObject& object, QLatin1StringView key) {
    if (const auto value = optional(object, key))
        return boolean(*value, key);
    return std::nullopt;
}

std::optional<qint64> optionalInteger(const QJsonObject& object, QLatin1StringView key) {
    if (const auto value = optional(object, key))
        return integer(*value, key);
    return std::nullopt;
}

std::optional<QByteArray> optionalBytes(const QJsonObject& object, QLatin1StringView key) {
    if (const auto value = optional(object, key))
        return bytes(*value, key);
    return std::nullopt;
}

qsizetype caseIndex(const QJsonObject& object, std::initializer_list<QLatin1StringView> cases) {
    qsizetype found = -1;
    qsizetype index = 0;
    int count = 0;
    for (const auto name : cases) {
        if (object.contains(name)) {
            found = index;
            ++count;
        }
        ++index;
    }
    if (count != 1)
        throw DecodingError(QString::fromLatin1(invalidCaseKeys));
    return found;
}

QJsonValue payload(const QJsonObject& object, QLatin1StringView caseKey) {
    return required(JsonForm::object(object.value(caseKey), caseKey), payloadKey);
}

QJsonObject caseObject(QLatin1StringView caseKey, const std::optional<QJsonValue>& value) {
    QJsonObject content;
    if (value)
        content.insert(payloadKey, *value);
    return QJsonObject{{caseKey, content}};
}

} // namespace JsonForm
