#include "ViewKit/SymbolView.hpp"

#include <QPainter>

SymbolView::SymbolView(const QString& symbol, int size, ProductSymbol::Tone tone, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_tone(tone) {
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
}

void SymbolView::setSymbol(const QString& symbol) {
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setTone(ProductSymbol::Tone tone) {
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

QSize SymbolView::sizeHint() const {
    return {m_size, m_size};
}

void SymbolView::paintEvent(QPaintEvent*) {
    if (m_symbol.isEmpty())
        return;
    QPainter painter(this);
    const QColor ink = ProductSymbol::colour(m_tone, palette(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    painter.drawPixmap(0, 0, ProductSymbol::pixmap(m_symbol, QSize(m_size, m_size), ink, devicePixelRatioF()));
}
