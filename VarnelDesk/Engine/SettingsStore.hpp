#pragma once

#include "Platform/UserDefaults.hpp"

#include "VarnelCore/LocalAction.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/SequenceMapping.hpp"
#include "VarnelCore/Validation.hpp"
#include "VarnelCore/VarnelSettings.hpp"
#include "VarnelCore/VisualAction.hpp"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The settings document, the four address tables validated from it and its place in the user defaults. Loading
// falls back to defaults without losing what was stored; saving validates the whole document and writes it whole,
// or changes nothing. Main thread.
class SettingsStore {
public:
    // Where the document is stored: as a JSON object of its own fields, which a person can read and edit. Earlier
    // releases stored its JSON bytes, which are still read and replaced by the object on the next save.
    static inline const QString settingsKey = QStringLiteral("varnel-settings-v1");
    // Where the first stored document that could not be read is kept before anything overwrites it; later ones go
    // to "….unreadable-2", "….unreadable-3", … (UserDefaults::setAsideName), and no copy is ever replaced.
    static inline const QString unreadableSettingsKey = UserDefaults::setAsideName(settingsKey, 1);

    // What the user defaults held under settingsKey when the store was created.
    enum class StoredSettings {
        none,       // nothing at all: a first launch
        loaded,     // a document that was read and is in use
        unreadable, // something that could not be read; defaults are in use and the line was logged
    };

    // Writes one line to the model's log.
    using Record = std::function<void(const QString&)>;

    // Loads the stored document; nothing is written to its key.
    SettingsStore(UserDefaults& defaults, Record record);

    // The document under settingsKey as compact, key-sorted JSON, in either stored form; none when neither is there.
    static std::optional<QByteArray> storedDocument(const QVariant& stored);
    static std::optional<QByteArray> storedDocument(const UserDefaults& defaults);

    StoredSettings storedAtStart() const { return m_storedAtStart; }
    const VarnelSettings& settings() const { return m_settings; }
    const AddressTable<Mapping>& table() const { return m_table; }
    const AddressTable<LocalAction>& localTable() const { return m_localTable; }
    const AddressTable<VisualAction>& visualTable() const { return m_visualTable; }
    const AddressTable<SequenceMapping>& sequenceTable() const { return m_sequenceTable; }

    // Makes `settings` the current document: validates it whole into four tables and stores it. Answers false when
    // it equals the current one (nothing is then written unless `persistUnchanged`). Throws InvalidSettings, and
    // then nothing changed.
    bool save(const VarnelSettings& settings, bool persistUnchanged);

private:
    friend struct VarnelModelTestAccess;
    friend struct QueueTestAccess;

    void load();
    void useDefaults();
    void reportUnreadable();
    // Answers the key under which a copy of `stored` is kept; throws InvalidSettings when it cannot be kept.
    QString keepUnreadable(const QVariant& stored);
    // Writes the document, first keeping a stored one that could not be read; throws when a write fails.
    void write(const VarnelSettings& settings, const QByteArray& bytes);

    UserDefaults& m_defaults;
    Record m_record;
    StoredSettings m_storedAtStart = StoredSettings::none;
    VarnelSettings m_settings;
    AddressTable<Mapping> m_table;
    AddressTable<LocalAction> m_localTable;
    AddressTable<VisualAction> m_visualTable;
    AddressTable<SequenceMapping> m_sequenceTable;
};
