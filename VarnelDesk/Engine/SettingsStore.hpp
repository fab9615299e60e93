#pragma once

#include "Platform/KeyValueStore.hpp"

#include "VarnelCore/LocalAction.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/SequenceMapping.hpp"
#include "VarnelCore/Validation.hpp"
#include "VarnelCore/VarnelSettings.hpp"
#include "VarnelCore/VisualAction.hpp"

#include <QByteArray>
#include <QList>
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
    // to "….unreadable-2", "….unreadable-3", … (KeyValueStore::setAsideName), and no copy is ever replaced.
    static inline const QString unreadableSettingsKey = KeyValueStore::setAsideName(settingsKey, 1);

    // What the user defaults held under settingsKey when the store was created.
    enum class StoredSettings {
        none,       // nothing at all: a first launch
        loaded,     // a document that was read and is in use
        unreadable, // something that could not be read; defaults are in use and the line was logged
    };

    // A part of the stored show that was not loaded at the start, why, and where its original is kept.
    struct NotLoaded {
        enum class Part { show, localActions, visualActions, sequences };
        Part part = Part::show;
        // One or two sentences, e.g. "This show has 200 mappings; Quorvel keeps at most 128."
        QString reason;
        // Where the stored document is kept as it was read; empty when no copy could be made.
        QString keptAt;
        bool operator==(const NotLoaded&) const = default;
    };

    // "Settings", "Local actions", "Guided actions", "Sequences".
    static QString partTitle(NotLoaded::Part part);

    // Writes one line to the model's log.
    using Record = std::function<void(const QString&)>;

    // Loads the stored document; nothing is written to its key.
    SettingsStore(KeyValueStore& defaults, Record record);

    // The document under settingsKey as compact, key-sorted JSON, in either stored form; none when neither is there.
    static std::optional<QByteArray> storedDocument(const QVariant& stored);
    static std::optional<QByteArray> storedDocument(const KeyValueStore& defaults);

    StoredSettings storedAtStart() const { return m_storedAtStart; }
    // What of the stored show was not loaded at the start; empty when all of it was, or nothing was stored.
    const QList<NotLoaded>& notLoadedAtStart() const { return m_notLoaded; }
    // Why `address` finds nothing although the stored show holds it: its part was not loaded at the start, and no
    // save has loaded it since.
    std::optional<NotLoaded> notLoadedAt(const QString& address) const;
    const VarnelSettings& settings() const { return m_settings; }
    const AddressTable<Mapping>& table() const { return m_table; }
    const AddressTable<LocalAction>& localTable() const { return m_localTable; }
    const AddressTable<VisualAction>& visualTable() const { return m_visualTable; }
    const AddressTable<SequenceMapping>& sequenceTable() const { return m_sequenceTable; }

    // Makes `settings` the current document: validates it whole into four tables and stores it. Answers false when
    // it equals the current one (nothing is then written unless `persistUnchanged`). Throws InvalidSettings, and
    // then nothing changed.
    bool save(const VarnelSettings& settings, bool persistUnchanged);
    // While defaults stand in for stored settings that could not be read, makes `settings` the document in use
    // without writing anything: the stored original stays until the next save replaces it. Answers false, changing
    // nothing, when the stored settings were loaded or absent. Throws InvalidSettings, and then nothing changed.
    bool useUnsaved(const VarnelSettings& settings);

private:
    friend struct VarnelModelTestAccess;
    friend struct QueueTestAccess;

    struct Tables {
        AddressTable<Mapping> mappings;
        AddressTable<LocalAction> localActions;
        AddressTable<VisualAction> visualActions;
        AddressTable<SequenceMapping> sequences;
    };
    // The four tables of `settings`; throws InvalidSettings.
    static Tables validated(const VarnelSettings& settings);
    void adopt(const VarnelSettings& settings, Tables tables);

    void load();
    void useDefaults();
    void reportUnreadable(const QString& reason, const QString& keptAt);
    // Notes a part that was not loaded and keeps the stored document as it was read.
    void noteNotLoaded(NotLoaded::Part part, const QString& reason, const QVariant& stored);
    // Answers the key under which a copy of `stored` is kept; throws InvalidSettings when it cannot be kept.
    QString keepUnreadable(const QVariant& stored);
    // Writes the document, first keeping a stored one that could not be read; throws when a write fails.
    void write(const VarnelSettings& settings, const QByteArray& bytes);

    KeyValueStore& m_defaults;
    Record m_record;
    StoredSettings m_storedAtStart = StoredSettings::none;
    QList<NotLoaded> m_notLoaded;
    VarnelSettings m_settings;
    AddressTable<Mapping> m_table;
    AddressTable<LocalAction> m_localTable;
    AddressTable<VisualAction> m_visualTable;
    AddressTable<SequenceMapping> m_sequenceTable;
};
