#include "ViewKit/LinkButton.hpp"

#include "ViewKit/ProductMetrics.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QPainter>

LinkButton::LinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFlat(true);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextSingleLine | Qt::TextShowMnemonic, this->text());
    return {text.width(), std::max(ProductMetrics::controlHeight, text.height() + 8)};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor colour = isEnabled() ? ProductPalette::color(ProductPalette::violet, palette())
                                : palette().color(QPalette::Disabled, QPalette::WindowText);
    if (isEnabled() && isDown())
        colour = ProductPalette::isDark(palette()) ? colour.lighter(115) : colour.darker(130);
    painter.setPen(colour);
    QFont font = this->font();
    font.setUnderline(isEnabled() && (underMouse() || hasFocus()));
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
}
