#pragma once

#include <QWidget>

class ProductCard;
class QScrollArea;

// A card whose content scrolls inside it: the card's fill, radius and outline are drawn around a scroll area that
// keeps clear of the rounded corners, with its scroll bar inside the card's edge, so a card that scrolls keeps its
// whole shape. It takes the height its layout gives it, as a panel does. The card it is given draws no frame of its
// own.
class CardScrollArea final : public QWidget {
    Q_OBJECT

public:
    explicit CardScrollArea(ProductCard* card, QWidget* parent = nullptr);

    ProductCard* card() const { return m_card; }
    QScrollArea* scrollArea() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProductCard* m_card;
    QScrollArea* m_scroll;
};
