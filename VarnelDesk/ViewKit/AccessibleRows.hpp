#pragma once

#include "ViewKit/RowControlSource.hpp"

#include <QAccessibleWidget>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

#include <memory>
#include <vector>

class QAbstractItemView;
class AccessibleRowsWatcher;

// A one-column list whose rows paint controls, as assistive technology sees it: a list of rows (list items named by
// their text, selected, current, disabled as the view has them), each holding its painted controls (push buttons and
// check boxes named by the source, pressed or toggled through it). Row and control objects live as long as their row:
// they follow it through moves and go when it goes.
class AccessibleRowList final : public QAccessibleWidget {
public:
    AccessibleRowList(QAbstractItemView* view, RowControlSource* source);
    ~AccessibleRowList() override;

    QAbstractItemView* view() const;
    RowControlSource* source() const { return m_source; }

    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The row object of the index, made on first use.
    QAccessibleInterface* rowInterface(const QModelIndex& index) const;
    // Drops the objects of rows that went.
    void forgetGoneRows();
    // Tells assistive technology of rows whose text or controls changed; what a key changed on the focused row (a
    // switch turned) is said, as the row holds the focus, not its controls.
    void announceChanged(const QModelIndex& first, const QModelIndex& last);

private:
    void sayChanges(const QList<RowControlSource::Control>& before, const QList<RowControlSource::Control>& after);

    struct Row {
        QPersistentModelIndex index;
        QAccessible::Id id;
        // As last told.
        QList<RowControlSource::Control> controls;
    };

    RowControlSource* m_source;
    mutable std::vector<Row> m_rows;
    std::unique_ptr<AccessibleRowsWatcher> m_watcher;
};

// Follows the view's model for an AccessibleRowList, which is no QObject itself.
class AccessibleRowsWatcher final : public QObject {
    Q_OBJECT

public:
    explicit AccessibleRowsWatcher(AccessibleRowList& list);
    void watch(QAbstractItemModel* model);

private:
    AccessibleRowList& m_list;
    QPointer<QAbstractItemModel> m_model;
};
