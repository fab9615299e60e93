#pragma once

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

class MappingRowView;
class MappingsPageState;
class ProductLabel;
class QListWidget;
class QListWidgetItem;

// The list of the rows the page shows: one row view per row of the open card (or of every row), those the search
// leaves out hidden, the selection bound to the page's, and a text over the list while it shows nothing.
class MappingListPane final : public QWidget {
    Q_OBJECT

public:
    explicit MappingListPane(MappingsPageState& state, QWidget* parent = nullptr);

    void refresh();
    QListWidget* list() const { return m_list; }
    // The row view of a row shown now, else null.
    MappingRowView* rowView(const QUuid& id) const;
    // The shown rows' identifiers, top to bottom.
    QList<QUuid> shownRows() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild(const QList<QUuid>& order);
    void scrollToSelection();
    void applySelectionColours();

    MappingsPageState& m_state;
    QListWidget* m_list;
    ProductLabel* m_empty;
    QList<QUuid> m_order;
    QHash<QUuid, QListWidgetItem*> m_items;
    bool m_applying = false;
};
