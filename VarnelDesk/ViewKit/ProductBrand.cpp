#include "ViewKit/ProductBrand.hpp"

#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ProductBrand {

QPixmap artwork(int size, bool dark, qreal devicePixelRatio) {
    QPixmap result(QSize(size, size) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);

    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    // A rounded tile in the brand's blue-to-violet, with the radio-wave glyph in white.
    const QRectF tile = QRectF(0, 0, size, size).adjusted(size * 0.06, size * 0.06, -size * 0.06, -size * 0.06);
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0, dark ? QColor(0x5E96FF) : QColor(0x1245BF));
    gradient.setColorAt(1, ProductPalette::color(ProductPalette::violet, dark));
    QPainterPath path;
    path.addRoundedRect(tile, size * 0.24, size * 0.24);
    painter.fillPath(path, gradient);

    const int glyph = qRound(size * 0.6);
    const QPixmap waves = ProductSymbol::pixmap(QString::fromLatin1(ProductSymbol::radioWaves), QSize(glyph, glyph),
                                                QColor(Qt::white), devicePixelRatio);
    painter.drawPixmap(QPointF((size - glyph) / 2.0, (size - glyph) / 2.0), waves);
    return result;
}

QPixmap statusIcon(ReceiverIconState state, bool dark, qreal devicePixelRatio) {
    QPixmap result(QSize(23, 18) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);

    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    if (state == ReceiverIconState::stopped)
        ink.setAlphaF(0.48f);
    const QPixmap glyph =
        ProductSymbol::pixmap(QString::fromLatin1(ProductSymbol::radioWaves), QSize(18, 16), ink, devicePixelRatio);
    painter.drawPixmap(QPointF(0, 1), glyph);
    if (state != ReceiverIconState::stopped) {
        painter.setPen(Qt::NoPen);
        // The desktop's usual green and red.
        painter.setBrush(state == ReceiverIconState::running ? QColor(0x34C759) : QColor(0xFF3B30));
        painter.drawEllipse(QRectF(18, 2, 4, 4));
    }
    return result;
}

} // namespace ProductBrand
