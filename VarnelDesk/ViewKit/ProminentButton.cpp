#include "ViewKit/ProminentButton.hpp"

#include "ViewKit/FocusRing.hpp"
#include "ViewKit/ProductMetrics.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

namespace {

constexpr int symbolSize = 16;

// Drawn as QPushButton draws its title: "&&" is one ampersand, a lone "&" marks the mnemonic.
int mnemonicFlag(const QWidget* button) {
    return button->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, button) ? Qt::TextShowMnemonic
                                                                                     : Qt::TextHideMnemonic;
}

int titleWidth(const QFontMetrics& metrics, const QString& title) {
    return metrics.size(Qt::TextShowMnemonic, title).width();
}

} // namespace

void ProminentButton::setSymbol(const QString& name) {
    if (name == m_symbol)
        return;
    m_symbol = name;
    updateGeometry();
    update();
}

QSize ProminentButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int symbolWidth = m_symbol.isEmpty() ? 0 : symbolSize + ProductMetrics::iconSpacing;
    const int width = symbolWidth + titleWidth(metrics, text()) + 2 * ProductMetrics::buttonPadding;
    return {std::max(width, ProductMetrics::buttonMinimumWidth),
            std::max(ProductMetrics::controlHeight, metrics.height() + 8)};
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, ProductMetrics::controlRadius, ProductMetrics::controlRadius);
    QColor text = palette().color(QPalette::Active, QPalette::HighlightedText);
    if (isEnabled()) {
        QColor fill = ProductPalette::color(ProductPalette::segmentTint, palette());
        if (isDown())
            fill = fill.darker(115);
        else if (underMouse())
            fill = fill.lighter(108);
        painter.fillPath(shape, fill);
    } else {
        painter.fillPath(shape, palette().color(QPalette::Disabled, QPalette::Button));
        painter.setPen(QPen(ProductPalette::color(ProductPalette::border, palette()), 1));
        painter.drawPath(shape);
        text = palette().color(QPalette::Disabled, QPalette::ButtonText);
    }
    if (hasFocus() && FocusRing::isShown()) {
        // The accent frame of other controls would vanish on the accent fill: a ring in the title's colour.
        painter.setPen(QPen(text, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), ProductMetrics::controlRadius - 2,
                                ProductMetrics::controlRadius - 2);
    }
    painter.setPen(text);
    painter.setFont(font());
    if (m_symbol.isEmpty()) {
        painter.drawText(rect(), Qt::AlignCenter | mnemonicFlag(this), this->text());
        return;
    }
    // The symbol leads the title, and the two are centred together.
    const int textWidth = titleWidth(QFontMetrics(font()), this->text());
    const int left = (width() - (symbolSize + ProductMetrics::iconSpacing + textWidth)) / 2;
    painter.drawPixmap(left, (height() - symbolSize) / 2,
                       ProductSymbol::pixmap(m_symbol, QSize(symbolSize, symbolSize), text, devicePixelRatioF()));
    const int textLeft = left + symbolSize + ProductMetrics::iconSpacing;
    painter.drawText(QRect(textLeft, 0, width() - textLeft, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | mnemonicFlag(this), this->text());
}
