#include "ViewKit/ProductBrand.hpp"

#include "ViewKit/ProductSymbol.hpp"

#include <QPainter>
#include <QSvgRenderer>

namespace ProductBrand {

QImage artworkImage(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QString::fromLatin1(pixels == smallArtworkSize ? smallArtworkResource : artworkResource));
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
}

QPixmap artwork(int size, qreal devicePixelRatio) {
    QPixmap result = QPixmap::fromImage(artworkImage(qRound(size * devicePixelRatio)));
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon applicationIcon() {
    QIcon icon;
    for (const int size : iconSizes)
        icon.addPixmap(QPixmap::fromImage(artworkImage(size)));
    return icon;
}

QPixmap statusIcon(ReceiverIconState state, bool dark, qreal devicePixelRatio) {
    QPixmap result(QSize(23, 18) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);

    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString glyphName = QString::fromLatin1(ProductSymbol::radioWaves);
    const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    const QColor ring = dark ? QColor(Qt::black) : QColor(Qt::white);
    // Whether the panel is dark is the desktop scheme's guess: a ring of one device pixel in the other ink keeps the
    // glyph legible where the guess is wrong.
    const QPixmap ringGlyph = ProductSymbol::pixmap(glyphName, QSize(18, 16), ring, devicePixelRatio);
    const qreal pixel = 1.0 / devicePixelRatio;
    for (const QPointF offset : {QPointF(-1, -1), QPointF(0, -1), QPointF(1, -1), QPointF(-1, 0), QPointF(1, 0),
                                 QPointF(-1, 1), QPointF(0, 1), QPointF(1, 1)})
        painter.drawPixmap(QPointF(0, 1) + offset * pixel, ringGlyph);
    painter.setOpacity(state == ReceiverIconState::stopped ? 0.48 : 1.0);
    painter.drawPixmap(QPointF(0, 1), ProductSymbol::pixmap(glyphName, QSize(18, 16), ink, devicePixelRatio));
    painter.setOpacity(1.0);
    if (state != ReceiverIconState::stopped) {
        painter.setPen(Qt::NoPen);
        // The desktop's usual green and red.
        painter.setBrush(state == ReceiverIconState::running ? QColor(0x34C759) : QColor(0xFF3B30));
        painter.drawEllipse(QRectF(18, 2, 4, 4));
    }
    return result;
}

} // namespace ProductBrand
