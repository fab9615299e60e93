#pragma once

#include "ViewKit/ProductPalette.hpp"

#include <QLabel>

// A page symbol as a still image in a palette colour, redrawn when the scheme changes. Hidden from accessibility.
class SymbolLabel final : public QLabel {
    Q_OBJECT

public:
    SymbolLabel(const QString& symbol, int size, ProductPalette::Colour colour, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QString m_symbol;
    int m_size;
    ProductPalette::Colour m_colour;
};
