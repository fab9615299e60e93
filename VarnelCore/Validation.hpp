#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include "VarnelCore/Text.hpp"

// A lookup table keyed by OSC address. Addresses that are canonically equivalent are one key, so a cue spelled
// in another Unicode normal form finds the same entry.
template <typename Record> class AddressTable {
public:
    using const_iterator = typename QHash<QString, Record>::const_iterator;

    bool contains(const QString& address) const { return m_records.contains(Text::canonical(address)); }
    // The record at the address, or nullptr.
    const Record* find(const QString& address) const {
        const auto it = m_records.constFind(Text::canonical(address));
        return it == m_records.cend() ? nullptr : &it.value();
    }
    qsizetype size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    // The addresses held, in canonical form: what the next validator reserves.
    QSet<QString> addresses() const {
        QSet<QString> keys;
        keys.reserve(m_records.size());
        for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
            keys.insert(it.key());
        return keys;
    }

    // Iterates (canonical address, record) pairs in no particular order.
    const_iterator begin() const { return m_records.cbegin(); }
    const_iterator end() const { return m_records.cend(); }

    void insert(const QString& address, Record record) {
        m_records.insert(Text::canonical(address), std::move(record));
    }
    void reserve(qsizetype size) { m_records.reserve(size); }

    bool operator==(const AddressTable&) const = default;

private:
    QHash<QString, Record> m_records;
};
