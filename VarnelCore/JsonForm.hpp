#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <initializer_list>
#include <limits>
#include <optional>

// A settings element that cannot be read. The whole document fails with it; what() is its text in UTF-8.
class DecodingError : public std::exception {
public:
    explicit DecodingError(QString message);
    const char* what() const noexcept override { return m_utf8.constData(); }
    const QString& message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Strict readers and writers for the settings document's JSON form. Readers throw DecodingError.
namespace JsonForm {

// The text of the one-case-key rule for enumerations with payloads.
inline constexpr const char* invalidCaseKeys = "Invalid number of keys found, expected one.";
// The key that holds a single unnamed payload.
inline constexpr QLatin1StringView payloadKey{"_0"};

// Value readers. `key` names the member in the error sentence when given.
QJsonObject object(const QJsonValue& value, QLatin1StringView key = {});
QJsonArray array(const QJsonValue& value, QLatin1StringView key = {});
QString string(const QJsonValue& value, QLatin1StringView key = {});
bool boolean(const QJsonValue& value, QLatin1StringView key = {});
// Whole numbers only: a fraction or a number outside the range fails. Integer literals stay 64-bit exact.
qint64 integer(const QJsonValue& value, QLatin1StringView key = {});
quint64 unsignedInteger(const QJsonValue& value, quint64 maximum, QLatin1StringView key = {});
// Hyphenated UUID text in either case; braces are refused.
QUuid uuid(const QJsonValue& value, QLatin1StringView key = {});
// Base64 text with the standard alphabet; anything else fails.
QByteArray bytes(const QJsonValue& value, QLatin1StringView key = {});
QStringList strings(const QJsonValue& value, QLatin1StringView key = {});

// Writers.
QJsonValue fromUuid(const QUuid& id); // canonical upper-case hyphenated form
QJsonValue fromBytes(const QByteArray& data);
QJsonValue fromUnsigned(quint64 value);
QJsonArray fromStrings(const QStringList& list);

// A required member: a missing key fails; a present null reaches the reader, which refuses it.
QJsonValue required(const QJsonObject& object, QLatin1StringView key);
// An optional member: missing and null both read as absent.
std::optional<QJsonValue> optional(const QJsonObject& object, QLatin1StringView key);

// The first key that one object of `json` (well-formed JSON text) holds twice, at any depth, as a parser compares
// keys. QJsonDocument keeps only the last copy of such a key, so a document that holds one must not be read.
std::optional<QString> duplicatedKey(QByteArrayView json);
// Why a document holding `key` twice is refused.
QString duplicatedKeySentence(const QString& key);

// Typed members.
QString requiredString(const QJsonObject& object, QLatin1StringView key);
bool requiredBool(const QJsonObject& object, QLatin1StringView key);
qint64 requiredInteger(const QJsonObject& object, QLatin1StringView key);
QUuid requiredUuid(const QJsonObject& object, QLatin1StringView key);
std::optional<QString> optionalString(const QJsonObject& object, QLatin1StringView key);
std::optional<bool> optionalBool(const QJsonObject& object, QLatin1StringView key);
std::optional<qint64> optionalInteger(const QJsonObject& object, QLatin1StringView key);
std::optional<QByteArray> optionalBytes(const QJsonObject& object, QLatin1StringView key);

// The position in `cases` of the one key of `object` that names a case (other keys are not counted);
// fails with invalidCaseKeys unless exactly one is present.
qsizetype caseIndex(const QJsonObject& object, std::initializer_list<QLatin1StringView> cases);
// The single unnamed payload of a case: the "_0" member of the case's object.
QJsonValue payload(const QJsonObject& object, QLatin1StringView caseKey);
// {"<case>": {"_0": value}}, or {"<case>": {}} without a payload.
QJsonObject caseObject(QLatin1StringView caseKey, const std::optional<QJsonValue>& value = std::nullopt);

} // namespace JsonForm
