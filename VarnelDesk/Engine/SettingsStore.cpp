#include "Engine/SettingsStore.hpp"

#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/Text.hpp"

#include <QDir>
#include <QJsonDocument>

#include <algorithm>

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

QString errorText(const std::exception& error) {
    if (const auto* invalid = dynamic_cast<const InvalidSettings*>(&error))
        return invalid->message();
    if (const auto* decoding = dynamic_cast<const DecodingError*>(&error))
        return decoding->message();
    return QString::fromUtf8(error.what());
}

// Why a list was refused, saying how far over the limit it is where that is the reason.
QString refusal(qsizetype count, const QString& kind, const std::exception& error) {
    if (count > VarnelSettings::mappingLimit)
        return QStringLiteral("This show has %1 %2; Quorvel keeps at most %3.")
            .arg(count)
            .arg(kind)
            .arg(VarnelSettings::mappingLimit);
    return errorText(error);
}

const QString& addressOf(const LocalAction& action) {
    return action.address();
}
template <typename Entry> const QString& addressOf(const Entry& entry) {
    return entry.address;
}

template <typename Entry> bool listsAddress(const QList<Entry>& entries, const QString& address) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& entry) { return Text::canonicallyEqual(addressOf(entry), address); });
}

} // namespace

SettingsStore::SettingsStore(KeyValueStore& defaults, Record record)
    : m_defaults(defaults), m_record(std::move(record)) {
    load();
}

std::optional<QByteArray> SettingsStore::storedDocument(const QVariant& stored) {
    if (stored.typeId() == QMetaType::QJsonObject)
        return QJsonDocument(stored.toJsonObject()).toJson(QJsonDocument::Compact);
    if (stored.typeId() == QMetaType::QByteArray)
        return stored.toByteArray();
    return std::nullopt;
}

std::optional<QByteArray> SettingsStore::storedDocument(const KeyValueStore& defaults) {
    const auto stored = defaults.value(settingsKey);
    return stored ? storedDocument(*stored) : std::nullopt;
}

void SettingsStore::useDefaults() {
    m_settings = VarnelSettings();
    try {
        m_table = m_settings.validatedMappings();
    } catch (const InvalidSettings&) {
        m_table = {};
    }
}

void SettingsStore::load() {
    const auto stored = m_defaults.value(settingsKey);
    if (!stored) {
        // A store that cannot read its file or the entry keeps their bytes aside itself before any write.
        if (m_defaults.isUnreadable(settingsKey)) {
            const auto kept = m_defaults.keepAsRead();
            reportUnreadable(m_defaults.unreadableReason(settingsKey)
                                 .value_or(QStringLiteral("The stored settings cannot be read.")),
                             QDir::toNativeSeparators(kept.place));
        }
        useDefaults();
        return;
    }

    VarnelSettings decoded;
    try {
        const auto document = storedDocument(*stored);
        if (!document)
            throw InvalidSettings(QStringLiteral("The stored settings are not a JSON document."));
        decoded = VarnelSettings::fromJson(*document);
        m_table = decoded.validatedMappings();
    } catch (const std::exception& error) {
        QString keptAt;
        try {
            keptAt = keepUnreadable(*stored);
        } catch (const InvalidSettings&) {
            // Kept at the latest by the next save, which refuses to write over it otherwise.
        }
        reportUnreadable(refusal(decoded.mappings.size(), QStringLiteral("mappings"), error), keptAt);
        useDefaults();
        return;
    }
    m_storedAtStart = StoredSettings::loaded;

    // One address namespace spans the four tables: each reserves the addresses of the tables built before it.
    auto reserved = m_table.addresses();
    try {
        m_localTable = decoded.validatedLocalActions(reserved);
    } catch (const std::exception& error) {
        m_record(QStringLiteral("Local actions unavailable · ") + errorText(error));
        noteNotLoaded(NotLoaded::Part::localActions,
                      refusal(decoded.localActions().size(), QStringLiteral("local actions"), error), *stored);
    }
    reserved.unite(m_localTable.addresses());
    try {
        m_visualTable = decoded.validatedVisualActions(reserved);
    } catch (const std::exception& error) {
        m_record(QStringLiteral("Guided actions unavailable · ") + errorText(error));
        noteNotLoaded(NotLoaded::Part::visualActions,
                      refusal(decoded.visualActions().size(), QStringLiteral("guided actions"), error), *stored);
    }
    reserved.unite(m_visualTable.addresses());
    try {
        m_sequenceTable = decoded.validatedSequences(reserved);
    } catch (const std::exception& error) {
        m_record(QStringLiteral("Sequences unavailable · ") + errorText(error));
        noteNotLoaded(NotLoaded::Part::sequences,
                      refusal(decoded.sequences().size(), QStringLiteral("sequences"), error), *stored);
    }
    // Entries of a kind whose table failed stay in the document.
    m_settings = std::move(decoded);
}

void SettingsStore::reportUnreadable(const QString& reason, const QString& keptAt) {
    m_storedAtStart = StoredSettings::unreadable;
    m_notLoaded.append({NotLoaded::Part::show, reason, keptAt});
    m_record(QStringLiteral("Saved settings could not be loaded. Using defaults."));
}

void SettingsStore::noteNotLoaded(NotLoaded::Part part, const QString& reason, const QVariant& stored) {
    QString keptAt;
    try {
        keptAt = keepUnreadable(stored);
    } catch (const InvalidSettings&) {
        // The stored document itself stays until a save that validates replaces it.
    }
    m_notLoaded.append({part, reason, keptAt});
}

QString SettingsStore::partTitle(NotLoaded::Part part) {
    switch (part) {
    case NotLoaded::Part::show:
        return QStringLiteral("Settings");
    case NotLoaded::Part::localActions:
        return QStringLiteral("Local actions");
    case NotLoaded::Part::visualActions:
        return QStringLiteral("Guided actions");
    case NotLoaded::Part::sequences:
        return QStringLiteral("Sequences");
    }
    return {};
}

std::optional<SettingsStore::NotLoaded> SettingsStore::notLoadedAt(const QString& address) const {
    for (const NotLoaded& part : m_notLoaded) {
        const bool listed =
            (part.part == NotLoaded::Part::localActions && listsAddress(m_settings.localActions(), address)) ||
            (part.part == NotLoaded::Part::visualActions && listsAddress(m_settings.visualActions(), address)) ||
            (part.part == NotLoaded::Part::sequences && listsAddress(m_settings.sequences(), address));
        if (listed)
            return part;
    }
    return std::nullopt;
}

// The next save writes over a document that could not be read; keep it beside it, under a name of its own, so
// nothing the user configured is lost for good. An earlier copy is never replaced.
QString SettingsStore::keepUnreadable(const QVariant& stored) {
    // A store with a file keeps that file's bytes: a copy of the value it parsed would not be what the user wrote.
    const auto kept = m_defaults.keepAsRead();
    if (kept.failure)
        throw InvalidSettings(*kept.failure);
    if (!kept.place.isEmpty())
        return QDir::toNativeSeparators(kept.place);
    for (int number = 1;; ++number) {
        const QString key = KeyValueStore::setAsideName(settingsKey, number);
        const auto kept = m_defaults.value(key);
        if (kept == stored)
            return key;
        if (kept)
            continue;
        // A slot the store cannot read is moved on by the store itself before this write replaces it.
        if (const auto failure = m_defaults.setValue(key, stored))
            throw InvalidSettings(*failure);
        return key;
    }
}

SettingsStore::Tables SettingsStore::validated(const VarnelSettings& settings) {
    // One address namespace spans the four tables: each reserves the addresses of those before it.
    Tables tables;
    tables.mappings = settings.validatedMappings();
    auto reserved = tables.mappings.addresses();
    tables.localActions = settings.validatedLocalActions(reserved);
    reserved.unite(tables.localActions.addresses());
    tables.visualActions = settings.validatedVisualActions(reserved);
    reserved.unite(tables.visualActions.addresses());
    tables.sequences = settings.validatedSequences(reserved);
    return tables;
}

void SettingsStore::adopt(const VarnelSettings& settings, Tables tables) {
    m_table = std::move(tables.mappings);
    m_localTable = std::move(tables.localActions);
    m_visualTable = std::move(tables.visualActions);
    m_sequenceTable = std::move(tables.sequences);
    m_settings = settings;
}

bool SettingsStore::save(const VarnelSettings& settings, bool persistUnchanged) {
    auto tables = validated(settings);
    const QByteArray bytes = settings.toJson();
    // The tables carry what the JSON does not (a script's approval), the bytes what the tables do not.
    if (!persistUnchanged && settings.port == m_settings.port && tables.mappings == m_table &&
        tables.localActions == m_localTable && tables.visualActions == m_visualTable &&
        tables.sequences == m_sequenceTable && m_settings.toJson() == bytes)
        return false;

    write(settings, bytes);
    adopt(settings, std::move(tables));
    m_notLoaded.clear();
    return true;
}

bool SettingsStore::useUnsaved(const VarnelSettings& settings) {
    // A save since the start has replaced the defaults with a stored document.
    if (m_storedAtStart != StoredSettings::unreadable || m_notLoaded.isEmpty())
        return false;
    adopt(settings, validated(settings));
    return true;
}

void SettingsStore::write(const VarnelSettings& settings, const QByteArray& bytes) {
    // A document written by this model reads back; anything else under the key is checked before it is replaced,
    // and kept when it is unreadable, so a fallback to defaults never overwrites the user's configuration for good.
    std::optional<QString> replaced;
    if (const auto stored = m_defaults.value(settingsKey)) {
        const auto document = storedDocument(*stored);
        const bool unreadable = !document || (*document != bytes && isUnreadable(*document));
        if (unreadable)
            replaced = QStringLiteral("Saved settings replaced a stored document that could not be read; its bytes "
                                      "are kept under “%1”.")
                           .arg(keepUnreadable(*stored));
    } else if (m_defaults.isUnreadable(settingsKey)) {
        replaced = QStringLiteral("Saved settings replaced stored settings that could not be read; the user "
                                  "defaults keep a copy beside them.");
    }
    if (const auto failure = m_defaults.setValue(settingsKey, settings.toJsonObject()))
        throw InvalidSettings(*failure);
    if (replaced)
        m_record(*replaced);
}
