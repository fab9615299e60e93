#include "ViewKit/ProductCard.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ProductCard::ProductCard(QWidget* parent) : ProductCard(ProductPalette::surface, parent) {}

ProductCard::ProductCard(ProductPalette::Colour background, QWidget* parent)
    : QFrame(parent), m_background(background), m_layout(new QVBoxLayout(this)) {
    setFrameShape(QFrame::NoFrame);
    m_layout->setContentsMargins(15, 15, 15, 15);
    m_layout->setSpacing(10);
    m_layout->setAlignment(Qt::AlignTop);
}

void ProductCard::setBackground(ProductPalette::Colour background) {
    m_background = background;
    update();
}

void ProductCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is stroked inside the card's bounds.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 11.5, 11.5);
    painter.fillPath(shape, ProductPalette::color(m_background, palette()));
    painter.setPen(QPen(ProductPalette::color(ProductPalette::border, palette()), 1));
    painter.drawPath(shape);
}
