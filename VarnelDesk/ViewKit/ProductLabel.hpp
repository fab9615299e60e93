#pragma once

#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QLabel>

#include <optional>

// A label for text from data: always plain text (a title like "<b>x</b>" shows as typed), optionally in one of the
// palette's colours, re-resolved whenever the scheme changes.
class ProductLabel : public QLabel {
    Q_OBJECT

public:
    explicit ProductLabel(const QString& text = {}, QWidget* parent = nullptr);
    ProductLabel(const QString& text, ProductFont::Style style, QWidget* parent = nullptr);

    // The palette colour of the text; none keeps the window's text colour.
    void setColour(std::optional<ProductPalette::Colour> colour);
    std::optional<ProductPalette::Colour> colour() const { return m_colour; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColour();

    std::optional<ProductPalette::Colour> m_colour;
    bool m_applying = false;
};
