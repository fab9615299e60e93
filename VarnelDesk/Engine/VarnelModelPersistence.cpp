#include "Engine/VarnelModel.hpp"

#include "Platform/UserDefaults.hpp"

#include <QJsonDocument>

// Settings persistence: every edit ends in one save that validates the whole document, rebuilds the four address
// tables and stores the document as a JSON object. All or nothing: on any error nothing changes.

namespace {

// A stored document the loader could not use: it does not decode, or its mappings do not validate.
bool isUnreadable(const QByteArray& bytes) {
    try {
        (void)VarnelSettings::fromJson(bytes).validatedMappings();
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

} // namespace

std::optional<QByteArray> VarnelModel::storedDocument(const QVariant& stored) {
    if (stored.typeId() == QMetaType::QJsonObject)
        return QJsonDocument(stored.toJsonObject()).toJson(QJsonDocument::Compact);
    if (stored.typeId() == QMetaType::QByteArray)
        return stored.toByteArray();
    return std::nullopt;
}

std::optional<QByteArray> VarnelModel::storedDocument(const UserDefaults& defaults) {
    const auto stored = defaults.value(settingsKey);
    return stored ? storedDocument(*stored) : std::nullopt;
}

void VarnelModel::save(const VarnelSettings& settings, bool persistUnchanged) {
    if (m_listener != Listener::stopped && settings.port != m_settings.port)
        throw InvalidSettings(QStringLiteral("Stop the receiver before changing its port."));

    // One address namespace spans the four tables: each reserves the addresses of those before it.
    auto table = settings.validatedMappings();
    auto reserved = table.addresses();
    auto localTable = settings.validatedLocalActions(reserved);
    reserved.unite(localTable.addresses());
    auto visualTable = settings.validatedVisualActions(reserved);
    reserved.unite(visualTable.addresses());
    auto sequenceTable = settings.validatedSequences(reserved);

    const QByteArray bytes = settings.toJson();
    const auto previousPort = m_settings.port;

    // The tables carry what the JSON does not (a script's approval), the bytes what the tables do not.
    if (!persistUnchanged && settings.port == m_settings.port && table == m_table && localTable == m_localTable &&
        visualTable == m_visualTable && sequenceTable == m_sequenceTable && m_settings.toJson() == bytes)
        return;

    const auto replacedUnreadable = writeSettings(settings, bytes);

    m_table = std::move(table);
    m_localTable = std::move(localTable);
    m_visualTable = std::move(visualTable);
    m_sequenceTable = std::move(sequenceTable);

    // Cue-started runs whose definition changed end at their next check; runs started by hand go on.
    for (auto& [id, running] : m_sequencesRunning) {
        if (!running.fromOSC)
            continue;
        const auto* current = m_sequenceTable.find(running.sequence.address);
        if (!current || !(*current == running.sequence))
            running.task.cancel();
    }

    m_settings = settings;
    emit settingsChanged();

    if (replacedUnreadable)
        record(*replacedUnreadable);
    if (settings.port != previousPort)
        record(QStringLiteral("UDP port changed to %1.").arg(settings.port));
}

std::optional<QString> VarnelModel::writeSettings(const VarnelSettings& settings, const QByteArray& bytes) {
    // A document written by this model reads back; anything else under the key is checked before it is replaced,
    // and kept when it is unreadable, so a fallback to defaults never overwrites the user's configuration for good.
    std::optional<QString> replaced;
    if (const auto stored = m_defaults.value(settingsKey)) {
        const auto document = storedDocument(*stored);
        const bool unreadable = !document || (*document != bytes && isUnreadable(*document));
        if (unreadable)
            replaced = QStringLiteral("Saved settings replaced a stored document that could not be read; its bytes "
                                      "are kept under “%1”.")
                           .arg(keepUnreadableSettings(*stored));
    } else if (m_defaults.isUnreadable(settingsKey)) {
        replaced = QStringLiteral("Saved settings replaced stored settings that could not be read; the user "
                                  "defaults keep a copy beside them.");
    }
    if (const auto failure = m_defaults.setValue(settingsKey, settings.toJsonObject()))
        throw InvalidSettings(*failure);
    return replaced;
}
