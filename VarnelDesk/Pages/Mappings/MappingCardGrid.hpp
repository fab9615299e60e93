#pragma once

#include "Engine/MappingRow.hpp"

#include <QHash>
#include <QWidget>

class AdaptiveGridLayout;
class CardOpenButton;
class MappingsPageState;
class ProductLabel;
class WorkspaceAppCard;

// The card layout before a card is opened: the Sequences card across the top, then one card per application (and
// for general actions and scripts when they have rows) in an adaptive grid, then the "Add Application" card.
class MappingCardGrid final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 228;
    static constexpr int spacing = 12;

    explicit MappingCardGrid(MappingsPageState& state, QWidget* parent = nullptr);

    // Shows the state's cards in their order; a card whose scope stays keeps its widget.
    void refresh();
    AdaptiveGridLayout* gridLayout() const { return m_grid; }

private:
    MappingsPageState& m_state;
    ProductLabel* m_sequenceCounts;
    AdaptiveGridLayout* m_grid;
    QHash<MappingScope, WorkspaceAppCard*> m_cards;
    CardOpenButton* m_addApplication;
};
