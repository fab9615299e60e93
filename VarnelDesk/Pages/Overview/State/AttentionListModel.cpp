#include "Pages/Overview/State/AttentionListModel.hpp"

namespace {
using Row = OverviewState::AttentionRow;
} // namespace

AttentionListModel::AttentionListModel(QObject* parent) : KeyedListModel(parent) {}

QString AttentionListModel::buttonTitle(OverviewState::AttentionRow::Action action) {
    switch (action) {
    case Row::Action::reviewScript:
        return QStringLiteral("Review & Approve");
    case Row::Action::managePermissions:
        return QStringLiteral("Manage Permissions");
    case Row::Action::showNotLoaded:
        return QStringLiteral("Show Details");
    case Row::Action::viewMapping:
        break;
    }
    return QStringLiteral("View Mapping");
}

QVariant AttentionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = item(index.row());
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
