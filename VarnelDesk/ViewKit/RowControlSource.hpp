#pragma once

#include <QList>
#include <QModelIndex>
#include <QRect>
#include <QString>

// A list view whose rows paint controls for the user to act on (a button, a switch) implements this beside its
// QAbstractItemView. Assistive technology then finds each row's controls as children of the row, reads their names
// and states, and presses or toggles them; that goes through activateRowControl(), which must do exactly what a click
// on the control does. The row itself keeps its text (Qt::AccessibleTextRole, else its display text).
class RowControlSource {
public:
    struct Control {
        enum class Kind { button, toggle };
        Kind kind = Kind::button;
        // Says which row ("Copy address of Key Ctrl+K 1"), as every row has the same controls.
        QString name;
        bool enabled = true;
        // For a toggle: the state stored, which the control shows.
        bool checked = false;
        // In the view's viewport coordinates.
        QRect rect;
    };

    virtual ~RowControlSource() = default;

    // The controls of the row, in reading order; the same number and kinds for as long as the row stands.
    virtual QList<Control> rowControls(const QModelIndex& index) const = 0;
    // What a click on the row's control does.
    virtual void activateRowControl(const QModelIndex& index, int control) = 0;
    // A row that titles the rows after it, which readers then list among the page's headings.
    virtual bool isHeadingRow(const QModelIndex&) const { return false; }
};
