#pragma once

#include "ViewKit/ProductPalette.hpp"

#include <QToolButton>

// A borderless button showing a page symbol (and optionally its title beside it) in a palette colour, redrawn when
// the scheme changes. Never a dialog's default button.
class SymbolButton final : public QToolButton {
    Q_OBJECT

public:
    SymbolButton(const QString& symbol, const QString& title, ProductPalette::Colour colour, QWidget* parent = nullptr);
    // The colour of the window's text instead of a palette meaning.
    SymbolButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshIcon();

    QString m_symbol;
    std::optional<ProductPalette::Colour> m_colour;
};
