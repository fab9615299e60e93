#include "Pages/Composer/ProminentButton.hpp"

#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

namespace {

constexpr int symbolSize = 14;
constexpr int symbolSpacing = 5;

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
    const int symbolWidth = m_symbol.isEmpty() ? 0 : symbolSize + symbolSpacing;
    return {symbolWidth + titleWidth(metrics, text()) + 28, std::max(28, metrics.height() + 12)};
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
    if (m_symbol.isEmpty()) {
        painter.drawText(rect(), Qt::AlignCenter | mnemonicFlag(this), this->text());
        return;
    }
    // The symbol leads the title, and the two are centred together.
    const int textWidth = titleWidth(QFontMetrics(font()), this->text());
    const int left = (width() - (symbolSize + symbolSpacing + textWidth)) / 2;
    painter.drawPixmap(left, (height() - symbolSize) / 2,
                       ProductSymbol::pixmap(m_symbol, QSize(symbolSize, symbolSize), text, devicePixelRatioF()));
    const int textLeft = left + symbolSize + symbolSpacing;
    painter.drawText(QRect(textLeft, 0, width() - textLeft, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | mnemonicFlag(this), this->text());
}
