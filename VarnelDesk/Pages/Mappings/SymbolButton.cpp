#include "Pages/Mappings/SymbolButton.hpp"

#include "Pages/Mappings/MappingSymbol.hpp"

#include <QEvent>

SymbolButton::SymbolButton(const QString& symbol, const QString& title, ProductPalette::Colour colour, QWidget* parent)
    : SymbolButton(symbol, title, parent) {
    m_colour = colour;
    refreshIcon();
}

SymbolButton::SymbolButton(const QString& symbol, const QString& title, QWidget* parent)
    : QToolButton(parent), m_symbol(symbol) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    if (!title.isEmpty()) {
        setText(title);
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    setProperty("symbolName", symbol);
    refreshIcon();
}

void SymbolButton::setSymbol(const QString& symbol) {
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    setProperty("symbolName", symbol);
    refreshIcon();
}

void SymbolButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshIcon();
}

void SymbolButton::refreshIcon() {
    const QColor colour =
        m_colour ? ProductPalette::color(*m_colour, palette()) : palette().color(QPalette::ButtonText);
    setIcon(MappingSymbol::icon(m_symbol, colour, iconSize()));
}
