#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Keyed values that survive a restart. Values are byte blocks, integers, Booleans, doubles, texts, lists of
// texts or JSON objects. A write that fails leaves both the stored values and the ones in memory as they were, and says
// why. Main thread.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // The stored value, or nothing when the key is absent.
    virtual std::optional<QVariant> value(const QString& key) const = 0;
    // Each answers no text once the change is stored, otherwise a sentence saying why it is not.
    virtual std::optional<QString> setValue(const QString& key, const QVariant& value) = 0;
    virtual std::optional<QString> remove(const QString& key) = 0;
    // True when something may be stored under `key` that cannot be read back: the store's file does not parse or
    // cannot be opened, the entry does not decode, or the values were set aside unread. value() then answers
    // nothing, and the store keeps the unreadable bytes under their own name before any write replaces them.
    virtual bool isUnreadable(const QString& key) const {
        (void)key;
        return false;
    }

    // Why what is stored under `key` cannot be read back, as a sentence; none when it reads or the store cannot tell.
    virtual std::optional<QString> unreadableReason(const QString& key) const {
        (void)key;
        return std::nullopt;
    }

    // Where a copy of the stored values is kept, or why none could be kept.
    struct KeptCopy {
        // As the user finds it (a file's path); empty when the store keeps no file, and the caller keeps one itself.
        QString place;
        std::optional<QString> failure;
    };
    // Keeps the stored values exactly as they were read, before a write replaces what cannot be used. A copy made
    // at an earlier start with the same contents is answered again; no earlier copy is replaced.
    virtual KeptCopy keepAsRead() { return {}; }

    // A readable value is stored under `key`.
    bool contains(const QString& key) const { return value(key).has_value(); }
    // Something is stored under `key`, readable or not.
    bool holdsEntry(const QString& key) const { return contains(key) || isUnreadable(key); }

    // Where the n-th unreadable copy of `name` (a key or a file) is kept: "<name>.unreadable", then
    // "<name>.unreadable-2", … Earlier copies are never replaced.
    static QString setAsideName(const QString& name, int number) {
        return number <= 1 ? name + QStringLiteral(".unreadable")
                           : name + QStringLiteral(".unreadable-") + QString::number(number);
    }

    // The value as bytes, when it is stored as bytes.
    std::optional<QByteArray> data(const QString& key) const {
        const auto stored = value(key);
        if (!stored || stored->typeId() != QMetaType::QByteArray)
            return std::nullopt;
        return stored->toByteArray();
    }
    // The value as an integer, when it is stored as one.
    std::optional<qint64> integer(const QString& key) const {
        const auto stored = value(key);
        if (!stored)
            return std::nullopt;
        switch (stored->typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            return stored->toLongLong();
        default:
            return std::nullopt;
        }
    }
    std::optional<QString> setData(const QString& key, const QByteArray& bytes) { return setValue(key, bytes); }
    std::optional<QString> setInteger(const QString& key, qint64 number) { return setValue(key, number); }
};
