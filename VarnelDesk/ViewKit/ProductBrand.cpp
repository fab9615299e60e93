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
    painter.drawPixmap(QPointF(0, 1), ProductSymbol::pixmap(glyphName, QSize(18, 16), ink, devicePixelRatio));

    // The state is a shape, not a colour alone: stopped strikes the glyph through, running and an error add a badge
    // (a filled disc, a disc with an exclamation mark), each ringed like the glyph.
    if (state == ReceiverIconState::stopped) {
        const QLineF strike(QPointF(2, 3), QPointF(16, 17));
        painter.setPen(QPen(ring, 4.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(strike);
        painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(strike);
        return result;
    }
    const QRectF badge(14, 0, 9, 9);
    painter.setPen(QPen(ring, 1.5));
    // The desktop's usual green and red.
    painter.setBrush(state == ReceiverIconState::running ? QColor(0x2EA44F) : QColor(0xE01B24));
    painter.drawEllipse(badge.adjusted(0.75, 0.75, -0.75, -0.75));
    if (state == ReceiverIconState::error) {
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const qreal x = badge.center().x();
        painter.drawLine(QPointF(x, badge.top() + 2.4), QPointF(x, badge.top() + 5.0));
        painter.drawPoint(QPointF(x, badge.top() + 6.8));
    }
    return result;
}

} // namespace ProductBrand
