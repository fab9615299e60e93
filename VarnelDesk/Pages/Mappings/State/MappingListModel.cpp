#include "Pages/Mappings/State/MappingListModel.hpp"

#include "Pages/Mappings/State/MappingsPageState.hpp"

MappingListItem MappingListItem::of(const MappingRow& row, const MappingsPageState& state) {
    const QString status = state.rowStatus(row);
    std::optional<QString> location;
    if (const auto target = row.targetID()) {
        if (const auto found = state.targets().constFind(*target); found != state.targets().cend())
            location = *found;
    }
    return MappingListItem{
        .row = row,
        .title = row.title(),
        .address = row.address(),
        .status = status,
        .warning = MappingsPageState::isWarningStatus(status) ? status : QString(),
        .showsIcon = !state.isGrouped(),
        .location = location,
        .symbol = row.icon(),
        .enabled = row.requestedEnabled(),
        .copied = state.copied() == row.id(),
    };
}

bool MappingListItem::looksLike(const MappingListItem& other) const {
    return title == other.title && address == other.address && status == other.status && warning == other.warning &&
           showsIcon == other.showsIcon && location == other.location && symbol == other.symbol &&
           enabled == other.enabled && copied == other.copied;
}

MappingListModel::MappingListModel(const MappingsPageState& state, QObject* parent)
    : KeyedListModel(parent), m_state(state) {}

void MappingListModel::refresh() {
    const QList<MappingRow> rows = m_state.filtered();
    QList<MappingListItem> items;
    items.reserve(rows.size());
    for (const auto& row : rows)
        items.append(MappingListItem::of(row, m_state));
    replaceItems(std::move(items));
}

QVariant MappingListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const MappingListItem& shown = item(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shown.title;
    case Qt::AccessibleTextRole: {
        QStringList parts{shown.title, shown.address};
        // Any status but the plain one is said: a warning as it is shown, and a switched-off mapping as its switch
        // shows.
        if (shown.status != MappingsPageState::enabledStatus)
            parts.append(shown.status);
        return parts.join(QStringLiteral(", "));
    }
    case idRole:
        return shown.row.id();
    case addressRole:
        return shown.address;
    case warningRole:
        return shown.warning;
    case enabledRole:
        return shown.enabled;
    case copiedRole:
        return shown.copied;
    default:
        return {};
    }
}
