/*
 * Builds a flat tool button whose icon refreshIcon draws from the current symbol and tone, so a
 * change to either must be followed by that call.
 */
#include "Pages/Mappings/SymbolButton.hpp"

#include "Pages/Mappings/MappingSymbol.hpp"

SymbolButton::SymbolButton(const QString& symbol, const QString& title, ProductSymbol::Tone tone, QWidget* parent)
    : SymbolButton(symbol, title, parent) {
    // The delegated constructor has already drawn the icon in the default text tone, so it is
    // drawn again once the given tone is stored.
    m_tone = tone;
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

void SymbolButton::refreshIcon() {
    setIcon(MappingSymbol::icon(m_symbol, m_tone, this));
}
