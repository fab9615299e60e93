#pragma once

#include "ViewKit/ProductSymbol.hpp"

#include <QWidget>

// One symbol on its own, drawn at paint time in the tone's colour for the widget's palette and state: it follows a
// scheme change and dims when disabled without being told. Takes no focus; a symbol beside a text says nothing the
// text does not, so it has no accessible name.
class SymbolView final : public QWidget {
    Q_OBJECT

public:
    SymbolView(const QString& symbol, int size, ProductSymbol::Tone tone, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }
    void setTone(ProductSymbol::Tone tone);
    ProductSymbol::Tone tone() const { return m_tone; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_size;
    ProductSymbol::Tone m_tone;
};
