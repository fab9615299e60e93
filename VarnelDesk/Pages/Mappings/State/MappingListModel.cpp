/*
 * Turns the page state's filtered rows into list items and serves them to the view by role. Each
 * refresh builds the whole list anew, works out where each address begins to differ from the
 * others shown, and passes the result to replaceItems of the base class, which compares items by
 * key and look. The model keeps only a reference to the state, so the state must outlive it, and
 * refresh has to be called after the state changes.
 */
#include "Pages/Mappings/State/MappingListModel.hpp"

#include "Pages/Mappings/State/MappingsPageState.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

// The location stays empty both for a row without a target application and for a target that was
// not found installed.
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

// A field that changes how a row is drawn has to be compared here. distinctFrom counts too,
// because a row that comes or goes can change it for a neighbour whose own mapping is untouched.
bool MappingListItem::looksLike(const MappingListItem& other) const {
    return title == other.title && address == other.address && status == other.status && warning == other.warning &&
           showsIcon == other.showsIcon && location == other.location && symbol == other.symbol &&
           enabled == other.enabled && copied == other.copied && distinctFrom == other.distinctFrom;
}

MappingListModel::MappingListModel(const MappingsPageState& state, QObject* parent)
    : KeyedListModel(parent), m_state(state) {}

namespace {

qsizetype sharedStart(const QString& a, const QString& b) {
    const qsizetype length = std::min(a.size(), b.size());
    qsizetype shared = 0;
    while (shared < length && a[shared] == b[shared])
        ++shared;
    return shared;
}

// The address that shares the longest start with another is next to it in sorted order.
void markDistinctStarts(QList<MappingListItem>& items) {
    std::vector<qsizetype> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting positions instead of items keeps the list in row order while neighbours by address
    // can still be compared.
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return items[a].address < items[b].address; });
    for (size_t at = 0; at < order.size(); ++at) {
        MappingListItem& item = items[order[at]];
        qsizetype shared = 0;
        if (at > 0)
            shared = sharedStart(item.address, items[order[at - 1]].address);
        if (at + 1 < order.size())
            shared = std::max(shared, sharedStart(item.address, items[order[at + 1]].address));
        // With "/show/next" and "/show/prev" the shared start is 6 long, and the last slash at or
        // before index 6 is at 5, so both are told apart from "/next" and "/prev". The limit of
        // size - 1 serves an address that another one continues: "/a/b" beside "/a/b/c" shares all
        // 4 characters, searches from 3 and gets 2.
        const qsizetype from = std::min(shared, item.address.size() - 1);
        item.distinctFrom = shared > 0 ? std::max<qsizetype>(0, item.address.lastIndexOf(u'/', from)) : 0;
    }
}

} // namespace

void MappingListModel::refresh() {
    const QList<MappingRow> rows = m_state.filtered();
    QList<MappingListItem> items;
    items.reserve(rows.size());
    for (const auto& row : rows)
        items.append(MappingListItem::of(row, m_state));
    // Runs after the search, so addresses are compared only with those shown, and before
    // replaceItems, which needs the final distinctFrom to compare looks.
    markDistinctStarts(items);
    replaceItems(std::move(items));
}

QVariant MappingListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const MappingListItem& shown = item(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shown.title;
    // A disabled mapping reads as "Next, /show/next, Disabled"; an enabled one ends after the
    // address.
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
