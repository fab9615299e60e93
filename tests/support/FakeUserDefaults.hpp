#pragma once

#include "Platform/UserDefaults.hpp"

#include <QHash>

// User defaults in memory. A test can make writes fail and count them.
class FakeUserDefaults final : public UserDefaults {
public:
    // Every later write fails with this sentence (and changes nothing); nothing: writes succeed.
    void setWriteFailure(std::optional<QString> failure) { m_writeFailure = std::move(failure); }
    int writeCount() const { return m_writes; }
    QHash<QString, QVariant> values() const { return m_values; }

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
        m_values.insert(key, value);
        return std::nullopt;
    }
    std::optional<QString> remove(const QString& key) override {
        if (m_writeFailure)
            return m_writeFailure;
        ++m_writes;
        m_values.remove(key);
        return std::nullopt;
    }

private:
    QHash<QString, QVariant> m_values;
    std::optional<QString> m_writeFailure;
    int m_writes = 0;
};
