#pragma once

#include "ViewKit/ProductPalette.hpp"

#include <QFrame>

class QVBoxLayout;

// A card: its content in a column (spacing 10, padding 15) on a rounded rectangle of radius 12 filled with a
// palette colour and outlined with the border colour. Add content to contentLayout(); in a card taller than its content
// it keeps to the top, as high as it needs at the card's width.
class ProductCard : public QFrame {
    Q_OBJECT

public:
    explicit ProductCard(QWidget* parent = nullptr);
    explicit ProductCard(ProductPalette::Colour background, QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_layout; }
    void setBackground(ProductPalette::Colour background);
    ProductPalette::Colour background() const { return m_background; }
    // Off inside a CardScrollArea, which draws the card around the scrolled content.
    void setFramed(bool framed);

    // Draws the card's shape over the whole of `widget`.
    static void paintCard(QWidget& widget, ProductPalette::Colour background);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProductPalette::Colour m_background;
    bool m_framed = true;
    QVBoxLayout* m_layout;
};
