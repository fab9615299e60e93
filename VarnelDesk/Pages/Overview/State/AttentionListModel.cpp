#include "Pages/Overview/State/AttentionListModel.hpp"

#include <QSet>

#include <utility>

namespace {

using Row = OverviewState::AttentionRow;
using Entry = std::pair<int, QUuid>;

Entry entryOf(const Row& row) {
    return {int(row.list), row.mappingID.value_or(QUuid())};
}

QSet<Entry> entriesOf(const QList<Row>& rows) {
    QSet<Entry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows)
        entries.insert(entryOf(row));
    return entries;
}

} // namespace

AttentionListModel::AttentionListModel(QObject* parent) : QAbstractListModel(parent) {}

QString AttentionListModel::buttonTitle(OverviewState::AttentionRow::Action action) {
    switch (action) {
    case Row::Action::reviewScript:
        return QStringLiteral("Review & Approve");
    case Row::Action::managePermissions:
        return QStringLiteral("Manage Permissions");
    case Row::Action::viewMapping:
        break;
    }
    return QStringLiteral("View Mapping");
}

void AttentionListModel::setRows(const QList<Row>& rows) {
    // Rows whose entry is gone, in runs from the end.
    const QSet<Entry> kept = entriesOf(rows);
    for (int last = int(m_rows.size()) - 1; last >= 0; --last) {
        if (kept.contains(entryOf(m_rows[last])))
            continue;
        int first = last;
        while (first > 0 && !kept.contains(entryOf(m_rows[first - 1])))
            --first;
        beginRemoveRows({}, first, last);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }

    // Every row left is still wanted: walk the new order, moving, updating and inserting.
    const QSet<Entry> present = entriesOf(m_rows);
    for (int at = 0; at < rows.size(); ++at) {
        const Row& wanted = rows[at];
        if (!present.contains(entryOf(wanted))) {
            int end = at + 1;
            while (end < rows.size() && !present.contains(entryOf(rows[end])))
                ++end;
            beginInsertRows({}, at, end - 1);
            for (int i = at; i < end; ++i)
                m_rows.insert(i, rows[i]);
            endInsertRows();
            at = end - 1;
            continue;
        }
        if (!m_rows[at].isSameEntry(wanted)) {
            int from = at + 1;
            while (!m_rows[from].isSameEntry(wanted))
                ++from;
            beginMoveRows({}, from, from, {}, at);
            m_rows.move(from, at);
            endMoveRows();
        }
        if (m_rows[at] != wanted) {
            m_rows[at] = wanted;
            emit dataChanged(index(at), index(at));
        }
    }
}

int AttentionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AttentionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case detailRole:
    case Qt::ToolTipRole:
        return row.detail;
    case buttonRole:
        return buttonTitle(row.action);
    case Qt::AccessibleTextRole:
        return row.title + QStringLiteral(", ") + row.detail;
    case Qt::AccessibleDescriptionRole:
        return buttonTitle(row.action);
    default:
        return {};
    }
}
