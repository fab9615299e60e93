#include "Pages/Composer/ProminentButton.hpp"

#include "ViewKit/ProductPalette.hpp"

#include <QPainter>
#include <QPainterPath>

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

QSize ProminentButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 28, std::max(28, metrics.height() + 12)};
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ProductPalette::color(ProductPalette::segmentTint, palette());
    if (isDown())
        fill = fill.darker(120);
    QColor text = Qt::white;
    if (!isEnabled()) {
        fill.setAlphaF(0.35f);
        text.setAlphaF(0.7f);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        painter.setPen(QPen(ProductPalette::brandAccent(palette()), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    painter.setPen(text);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, this->text());
}
