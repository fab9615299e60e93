#pragma once

#include "ViewKit/ProductSymbol.hpp"

#include <QToolButton>

// A borderless button showing a page symbol (and optionally its title beside it) in the colour of its tone, which
// follows the scheme and the button's state. Never a dialog's default button.
class SymbolButton final : public QToolButton {
    Q_OBJECT

public:
    SymbolButton(const QString& symbol, const QString& title, ProductSymbol::Tone tone, QWidget* parent = nullptr);
    // In the colour of the window's text.
    SymbolButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }

private:
    void refreshIcon();

    QString m_symbol;
    ProductSymbol::Tone m_tone = ProductSymbol::Tone::text;
};
