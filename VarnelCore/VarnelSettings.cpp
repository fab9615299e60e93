#include "VarnelCore/VarnelSettings.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "VarnelCore/JsonForm.hpp"

using namespace Qt::StringLiterals;

namespace {
template <typename Record> QJsonArray arrayOf(const QList<Record>& records) {
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    return array;
}

template <typename Record> QList<Record> listOf(const QJsonValue& value, QLatin1StringView key) {
    const QJsonArray array = JsonForm::array(value, key);
    QList<Record> records;
    records.reserve(array.size());
    for (const QJsonValue& element : array)
        records.append(Record::fromJson(element));
    return records;
}

template <typename Record>
std::optional<QList<Record>> optionalListOf(const QJsonObject& object, QLatin1StringView key) {
    if (const auto value = JsonForm::optional(object, key))
        return listOf<Record>(*value, key);
    return std::nullopt;
}

void insertIfPresent(QJsonObject& object, QLatin1StringView key, const auto& value) {
    if (value)
        object.insert(key, *value);
}
} // namespace

QJsonObject VarnelSettings::toJsonObject() const {
    QJsonObject object{{"port"_L1, port}, {"mappings"_L1, arrayOf(mappings)}};
    insertIfPresent(object, "returnToZEDI"_L1, m_returnToZEDI);
    insertIfPresent(object, "restoreExternalOutput"_L1, m_restoreExternalOutput);
    insertIfPresent(object, "experimentalSettleDelay"_L1, m_experimentalSettleDelay);
    insertIfPresent(object, "autoStartReceiver"_L1, m_autoStartReceiver);
    insertIfPresent(object, "maskZEDITransition"_L1, m_maskZEDITransition);
    if (m_savedLocalActions)
        object.insert("savedLocalActions"_L1, arrayOf(*m_savedLocalActions));
    if (m_savedVisualActions)
        object.insert("savedVisualActions"_L1, arrayOf(*m_savedVisualActions));
    if (m_applicationWorkspace)
        object.insert("applicationWorkspace"_L1, m_applicationWorkspace->toJson());
    if (m_savedSequences)
        object.insert("savedSequences"_L1, arrayOf(*m_savedSequences));
    return object;
}

QByteArray VarnelSettings::toJson() const {
    // The compact writer sorts object keys.
    return QJsonDocument(toJsonObject()).toJson(QJsonDocument::Compact);
}

VarnelSettings VarnelSettings::fromJsonObject(const QJsonObject& object) {
    VarnelSettings settings;
    settings.port = JsonForm::requiredInteger(object, "port"_L1);
    settings.mappings = listOf<Mapping>(JsonForm::required(object, "mappings"_L1), "mappings"_L1);
    settings.m_returnToZEDI = JsonForm::optionalBool(object, "returnToZEDI"_L1);
    settings.m_restoreExternalOutput = JsonForm::optionalBool(object, "restoreExternalOutput"_L1);
    settings.m_experimentalSettleDelay = JsonForm::optionalInteger(object, "experimentalSettleDelay"_L1);
    settings.m_autoStartReceiver = JsonForm::optionalBool(object, "autoStartReceiver"_L1);
    settings.m_maskZEDITransition = JsonForm::optionalBool(object, "maskZEDITransition"_L1);
    settings.m_savedLocalActions = optionalListOf<LocalAction>(object, "savedLocalActions"_L1);
    settings.m_savedVisualActions = optionalListOf<VisualAction>(object, "savedVisualActions"_L1);
    if (const auto workspace = JsonForm::optional(object, "applicationWorkspace"_L1))
        settings.m_applicationWorkspace = ApplicationWorkspace::fromJson(*workspace);
    settings.m_savedSequences = optionalListOf<SequenceMapping>(object, "savedSequences"_L1);
    return settings;
}

VarnelSettings VarnelSettings::fromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("The settings are not valid JSON: %1 at offset %2.")
                                .arg(error.errorString())
                                .arg(error.offset));
    if (!document.isObject())
        throw DecodingError(QStringLiteral("The settings must be one JSON object."));
    return fromJsonObject(document.object());
}
