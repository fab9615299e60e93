#include "ViewKit/LinkButton.hpp"

#include "ViewKit/ProductPalette.hpp"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

LinkButton::LinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFlat(true);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

QSize LinkButton::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    return {text.width() + 8, text.height() + 8};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor colour = ProductPalette::color(ProductPalette::violet, palette());
    if (!isEnabled())
        colour.setAlphaF(0.4f);
    else if (isDown())
        colour = colour.darker(130);
    painter.setPen(colour);
    QFont font = this->font();
    font.setUnderline(underMouse());
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}
