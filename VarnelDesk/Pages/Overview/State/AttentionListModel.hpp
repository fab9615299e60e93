#pragma once

#include "Pages/Overview/State/OverviewState.hpp"

#include <QAbstractListModel>

// The attention card's rows as a list model. Each new derivation is merged into the rows by entry: a row whose
// texts changed is updated, one that moved is moved, and only rows that came or went are inserted or removed, so
// the view keeps its hover, focus and a press in progress across any change that is not about that row.
class AttentionListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { detailRole = Qt::UserRole + 1, buttonRole };

    explicit AttentionListModel(QObject* parent = nullptr);

    void setRows(const QList<OverviewState::AttentionRow>& rows);
    const OverviewState::AttentionRow& row(int index) const { return m_rows.at(index); }
    // The button's title without mnemonic markers: "Review & Approve", "View Mapping" or "Manage Permissions".
    static QString buttonTitle(OverviewState::AttentionRow::Action action);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<OverviewState::AttentionRow> m_rows;
};
