#pragma once

#include "Pages/Mappings/State/WorkspaceCard.hpp"
#include "ViewKit/ProductCard.hpp"

#include <QAbstractButton>

#include <functional>

class ProductLabel;
class SymbolButton;
class SymbolView;
class WorkspaceAppIcon;
class QMenu;
class QToolButton;

// The whole summary of a card as one flat button: its children only show, the button takes the clicks.
class CardOpenButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit CardOpenButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One application card of the grid: icon, title, counts, attention line, "Add Mapping", and for an application its
// options menu with the favourite mark. It changes nothing itself: each action calls back to the page.
class WorkspaceAppCard final : public ProductCard {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> addMapping;
        std::function<void()> favorite;
        std::function<void()> remove;
    };

    static constexpr int height = 120;

    WorkspaceAppCard(const WorkspaceCard& card, Actions actions, QWidget* parent = nullptr);

    void setCard(const WorkspaceCard& card);
    const WorkspaceCard& card() const { return m_card; }

private:
    void display(const WorkspaceCard& card);

    WorkspaceCard m_card;
    Actions m_actions;
    CardOpenButton* m_open;
    WorkspaceAppIcon* m_icon;
    ProductLabel* m_title;
    ProductLabel* m_counts;
    SymbolButton* m_options;
    QAction* m_favorite;
    SymbolView* m_attentionSymbol;
    SymbolView* m_favoriteMark;
    ProductLabel* m_attention;
    SymbolButton* m_addMapping;
};
