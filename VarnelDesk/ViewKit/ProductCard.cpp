#include "ViewKit/ProductCard.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The card's column, at the top of a card taller than its content. A layout aligned to the top would do that, but
// it holds the column to its size hint's height, and text that wraps onto more lines at the card's width than at its
// preferred width would be squeezed: this one is as high as its content at the width it gets.
class TopColumn final : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    void setGeometry(const QRect& rect) override {
        QRect column = rect;
        if (!(expandingDirections() & Qt::Vertical))
            column.setHeight(
                std::min(rect.height(), hasHeightForWidth() ? heightForWidth(rect.width()) : sizeHint().height()));
        QVBoxLayout::setGeometry(column);
    }
};

} // namespace

ProductCard::ProductCard(QWidget* parent) : ProductCard(ProductPalette::surface, parent) {}

ProductCard::ProductCard(ProductPalette::Colour background, QWidget* parent)
    : QFrame(parent), m_background(background), m_layout(new TopColumn(this)) {
    setFrameShape(QFrame::NoFrame);
    m_layout->setContentsMargins(15, 15, 15, 15);
    m_layout->setSpacing(10);
}

void ProductCard::setBackground(ProductPalette::Colour background) {
    m_background = background;
    update();
}

void ProductCard::setFramed(bool framed) {
    m_framed = framed;
    update();
}

void ProductCard::paintEvent(QPaintEvent*) {
    if (m_framed)
        paintCard(*this, m_background);
}

void ProductCard::paintCard(QWidget& widget, ProductPalette::Colour background) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is stroked inside the card's bounds.
    const QRectF bounds = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 11.5, 11.5);
    painter.fillPath(shape, ProductPalette::color(background, widget.palette()));
    painter.setPen(QPen(ProductPalette::color(ProductPalette::border, widget.palette()), 1));
    painter.drawPath(shape);
}
