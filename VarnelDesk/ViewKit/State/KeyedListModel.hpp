#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>

#include <utility>

// A list model over items that each carry a key (their record's identifier). A new list of items changes only what
// differs: rows whose key went are removed, rows with a new key inserted, and rows kept that now look otherwise report
// dataChanged. A view therefore keeps the hover, focus, a press in progress and the selection of every row a change
// does not touch, and lays out and paints only what moved. Kept rows that come in another order are moved, one move
// per row out of place, so they keep their hover, focus and press too.
//
// `Traits` names the key and the look: `static Key key(const Item&)` and `static bool looksAlike(const Item&, const
// Item&)`. Items that look alike are still replaced, silently, so the model always holds the newest records.
template <class Item, class Traits> class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    const Item& item(int row) const { return m_items.at(row); }
    const QList<Item>& items() const { return m_items; }

    // The row of the item with that key; -1 when none.
    template <class Key> int rowOf(const Key& key) const {
        for (qsizetype row = 0; row < m_items.size(); ++row) {
            if (Traits::key(m_items[row]) == key)
                return int(row);
        }
        return -1;
    }

protected:
    void replaceItems(QList<Item> next) {
        using Key = decltype(Traits::key(std::declval<const Item&>()));
        QSet<Key> nextKeys;
        nextKeys.reserve(next.size());
        for (const auto& item : next)
            nextKeys.insert(Traits::key(item));
        QSet<Key> keys;
        keys.reserve(m_items.size());
        for (const auto& item : std::as_const(m_items))
            keys.insert(Traits::key(item));
        // A key that repeats (on either side) names no one row to keep: the list is replaced whole.
        if (nextKeys.size() != next.size() || keys.size() != m_items.size()) {
            beginResetModel();
            m_items = std::move(next);
            endResetModel();
            return;
        }
        QSet<Key> keptKeys = std::move(keys);
        keptKeys.intersect(nextKeys);
        removeGone(nextKeys);
        moveIntoOrder(next, keptKeys);
        // The rows left are the kept ones, in the order `next` has them: insert the new ones between them, and report
        // each run of kept rows that now look otherwise.
        qsizetype changedFrom = -1;
        const auto reportChanged = [&](qsizetype end) {
            if (changedFrom >= 0)
                emit dataChanged(index(int(changedFrom)), index(int(end - 1)));
            changedFrom = -1;
        };
        for (qsizetype row = 0; row < next.size();) {
            if (!keptKeys.contains(Traits::key(next[row]))) {
                reportChanged(row);
                row = insertRun(next, row, keptKeys);
                continue;
            }
            const bool alike = Traits::looksAlike(m_items[row], next[row]);
            m_items[row] = std::move(next[row]);
            if (alike)
                reportChanged(row);
            else if (changedFrom < 0)
                changedFrom = row;
            ++row;
        }
        reportChanged(m_items.size());
    }

    QList<Item> m_items;

private:
    // Brings the rows left, the kept ones, into the order `next` has them.
    template <class Key> void moveIntoOrder(const QList<Item>& next, const QSet<Key>& keptKeys) {
        qsizetype at = 0;
        for (const auto& item : next) {
            if (!keptKeys.contains(Traits::key(item)))
                continue;
            qsizetype from = at;
            while (!(Traits::key(m_items[from]) == Traits::key(item)))
                ++from;
            if (from != at) {
                beginMoveRows({}, int(from), int(from), {}, int(at));
                m_items.move(from, at);
                endMoveRows();
            }
            ++at;
        }
    }

    template <class Key> void removeGone(const QSet<Key>& nextKeys) {
        for (qsizetype last = m_items.size() - 1; last >= 0;) {
            if (nextKeys.contains(Traits::key(m_items[last]))) {
                --last;
                continue;
            }
            qsizetype first = last;
            while (first > 0 && !nextKeys.contains(Traits::key(m_items[first - 1])))
                --first;
            beginRemoveRows({}, int(first), int(last));
            m_items.remove(first, last - first + 1);
            endRemoveRows();
            last = first - 1;
        }
    }

    // Inserts the run of new items starting at `row`; answers where the run ends.
    template <class Key> qsizetype insertRun(QList<Item>& next, qsizetype row, const QSet<Key>& keptKeys) {
        qsizetype end = row;
        while (end < next.size() && !keptKeys.contains(Traits::key(next[end])))
            ++end;
        beginInsertRows({}, int(row), int(end - 1));
        m_items.insert(row, end - row, Item(next[row]));
        for (qsizetype i = row; i < end; ++i)
            m_items[i] = std::move(next[i]);
        endInsertRows();
        return end;
    }
};
