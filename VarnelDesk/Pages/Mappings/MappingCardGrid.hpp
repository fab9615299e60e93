#pragma once

#include "Engine/MappingRow.hpp"
#include "Pages/Mappings/State/WorkspaceCard.hpp"

#include <QHash>
#include <QList>
#include <QRect>
#include <QWidget>

class CardOpenButton;
class MappingsPageState;
class ProductLabel;
class QPushButton;
class WorkspaceAppCard;

// Where the grid puts its cells: rows of as many equal columns as fit `width`, each at least minimumColumnWidth wide
// and `spacing` apart, the spare width shared equally; every cell is a card's fixed height.
struct CardGridGeometry {
    int width = 0;
    int cells = 0;

    int columns() const;
    int height() const;
    QRect cell(int index) const;
    // The first and one past the last cell of the rows that meet the band from `top` to `bottom`.
    std::pair<int, int> cellsMeeting(int top, int bottom) const;
};

// The card layout before a card is opened: the Sequences card across the top, then one card per application (and
// for general actions and scripts when they have rows) in an adaptive grid, then the "Add Application" card. Cards
// are made as they come into view: a workspace of hundreds of applications costs only the cards on screen. A card
// that stays keeps its widget, and a refresh changes only the cards whose values changed.
class MappingCardGrid final : public QWidget {
    Q_OBJECT

public:
    // Wide enough for "LibreOffice Impress" beside its icon, star, chevron and options.
    static constexpr int minimumColumnWidth = 280;
    static constexpr int spacing = 12;

    explicit MappingCardGrid(MappingsPageState& state, QWidget* parent = nullptr);

    // Shows the state's cards in their order.
    void refresh();
    const QList<WorkspaceCard>& cards() const { return m_cards; }
    // The widget of a card made so far (on screen, or holding the focus), else null.
    WorkspaceAppCard* cardView(const MappingScope& scope) const { return m_views.value(scope); }
    int columns() const;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes and places the cards near the visible part of the grid; drops those far from it.
    void placeCards();
    WorkspaceAppCard* makeCard(const WorkspaceCard& card);
    // Tab goes from the Sequences card through the cards made, in their order, to "Add Application".
    void orderTabStops();

    MappingsPageState& m_state;
    ProductLabel* m_sequenceCounts;
    // The cards and the "Add Application" card after them.
    int m_cellCount = 1;
    QWidget* m_cells;
    QList<WorkspaceCard> m_cards;
    QHash<MappingScope, WorkspaceAppCard*> m_views;
    QPushButton* m_newSequence;
    CardOpenButton* m_addApplication;
    QWidget* m_watchedViewport = nullptr;
};
