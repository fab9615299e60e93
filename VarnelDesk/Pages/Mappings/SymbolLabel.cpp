/*
 * Draws a symbol into a fixed square pixmap. The colour is baked into the picture, so refresh runs
 * for a new symbol and for a palette change.
 */
#include "Pages/Mappings/SymbolLabel.hpp"

#include "Pages/Mappings/MappingSymbol.hpp"

#include <QEvent>

SymbolLabel::SymbolLabel(const QString& symbol, int size, ProductPalette::Colour colour, QWidget* parent)
    : QLabel(parent), m_symbol(symbol), m_size(size), m_colour(colour) {
    setFixedSize(size, size);
    setAlignment(Qt::AlignCenter);
    refresh();
}

void SymbolLabel::setSymbol(const QString& symbol) {
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    refresh();
}

void SymbolLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A pixmap does not follow the palette by itself, so it is drawn anew from the new one.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void SymbolLabel::refresh() {
    setProperty("symbolName", m_symbol);
    setPixmap(MappingSymbol::pixmap(m_symbol, QSize(m_size, m_size), ProductPalette::color(m_colour, palette()),
                                    devicePixelRatioF()));
}
