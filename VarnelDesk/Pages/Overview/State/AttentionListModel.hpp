#pragma once

#include "Pages/Overview/State/OverviewState.hpp"
#include "ViewKit/State/KeyedListModel.hpp"

#include <utility>

// A row is its entry within its list (a sequence may be in both lists); it looks as its texts and button do.
struct AttentionRowTraits {
    static std::pair<int, QUuid> key(const OverviewState::AttentionRow& row) {
        return {int(row.list), row.mappingID.value_or(QUuid())};
    }
    static bool looksAlike(const OverviewState::AttentionRow& a, const OverviewState::AttentionRow& b) {
        return a.title == b.title && a.detail == b.detail && a.action == b.action;
    }
};

// The attention card's rows as a list model. Each new derivation is merged into the rows by entry: a row whose texts
// changed is updated, one that moved is moved, and only rows that came or went are inserted or removed, so the view
// keeps its hover, focus and a press in progress across any change that is not about that row.
class AttentionListModel final : public KeyedListModel<OverviewState::AttentionRow, AttentionRowTraits> {
    Q_OBJECT

public:
    enum Role { detailRole = Qt::UserRole + 1, buttonRole };

    explicit AttentionListModel(QObject* parent = nullptr);

    void setRows(QList<OverviewState::AttentionRow> rows) { replaceItems(std::move(rows)); }
    const OverviewState::AttentionRow& row(int index) const { return item(index); }
    // The button's title without mnemonic markers: "Review & Approve", "View Mapping", "Manage Permissions" or
    // "Show Details".
    static QString buttonTitle(OverviewState::AttentionRow::Action action);

    QVariant data(const QModelIndex& index, int role) const override;
};
