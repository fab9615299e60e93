#pragma once

#include "Platform/KeyValueStore.hpp"

#include <QHash>
#include <QSet>

// User defaults in memory. A test can make writes fail and count them, and make a key unreadable.
class FakeKeyValueStore final : public KeyValueStore {
public:
    // Every later write fails with this sentence (and changes nothing); nothing: writes succeed.
    void setWriteFailure(std::optional<QString> failure) { m_writeFailure = std::move(failure); }
    int writeCount() const { return m_writes; }
    QHash<QString, QVariant> values() const { return m_values; }
    // As a store whose file or entry does not decode: the key reads as nothing and as unreadable until written.
    void setUnreadable(const QString& key) {
        m_values.remove(key);
        m_unreadable.insert(key);
    }

    bool isUnreadable(const QString& key) const override { return m_unreadable.contains(key); }

    std::optional<QVariant> value(const QString& key) const override {
        const auto found = m_values.constFind(key);
        if (found == m_values.cend())
            return std::nullopt;
        return *found;
    }
    std::optional<QString> setValue(const QString& key, const QVariant& value) override {
        if (m_writeFailure)
            return m_writeFailure;
        ++m_writes;
        m_unreadable.remove(key);
        m_values.insert(key, value);
        return std::nullopt;
    }
    std::optional<QString> remove(const QString& key) override {
        if (m_writeFailure)
            return m_writeFailure;
        ++m_writes;
        m_unreadable.remove(key);
        m_values.remove(key);
        return std::nullopt;
    }

private:
    QHash<QString, QVariant> m_values;
    QSet<QString> m_unreadable;
    std::optional<QString> m_writeFailure;
    int m_writes = 0;
};
