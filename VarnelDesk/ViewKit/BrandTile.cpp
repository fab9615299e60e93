#include "ViewKit/BrandTile.hpp"

#include "ViewKit/ProductBrand.hpp"

#include <QPainter>

BrandTile::BrandTile(int size, QWidget* parent) : QWidget(parent), m_size(size) {
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
}

QSize BrandTile::sizeHint() const {
    return {m_size, m_size};
}

void BrandTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, ProductBrand::artwork(m_size, devicePixelRatioF()));
}
