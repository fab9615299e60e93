#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class MappingListModel;
class MappingRow;
class MappingRowControls;
class MappingRowDelegate;
class MappingsPageState;
class ProductLabel;
class QListView;
class QMenu;

// The list of the rows the page shows: the rows of the open card (or every row) that pass the search, drawn by a
// delegate, the rows on screen with their copy control and switch, the selection bound to the page's, the six-item
// context menu, and a text over the list while it shows nothing. A change redraws only the rows it touches.
class MappingListPane final : public QWidget {
    Q_OBJECT

public:
    explicit MappingListPane(MappingsPageState& state, QWidget* parent = nullptr);

    void refresh();
    QListView* list() const { return m_list; }
    MappingListModel* model() const { return m_model; }
    MappingRowDelegate* delegate() const { return m_delegate; }
    // The shown rows' identifiers, top to bottom.
    QList<QUuid> shownRows() const;
    // The copy control and switch of a row on screen, else null.
    MappingRowControls* rowControls(const QUuid& id) const;
    // The context menu of a shown row, built afresh; the caller owns it. Null when the row is not shown.
    QMenu* makeContextMenu(const QUuid& id, QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollToSelection();
    void choose();
    // The row the list shows with that identifier (the model's copy, as new as the page's state).
    const MappingRow* shownRow(const QUuid& id) const;

    MappingsPageState& m_state;
    MappingListModel* m_model;
    QListView* m_list;
    MappingRowDelegate* m_delegate;
    ProductLabel* m_empty;
    bool m_applying = false;
};
