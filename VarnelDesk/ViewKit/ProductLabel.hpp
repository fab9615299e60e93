#pragma once

#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QLabel>

#include <optional>

// A label for text from data: always plain text (a title like "<b>x</b>" shows as typed), optionally in one of the
// palette's colours, re-resolved whenever the scheme changes, and optionally kept on one line, shortened with "…".
class ProductLabel : public QLabel {
    Q_OBJECT

public:
    explicit ProductLabel(const QString& text = {}, QWidget* parent = nullptr);
    ProductLabel(const QString& text, ProductFont::Style style, QWidget* parent = nullptr);

    // The palette colour of the text; none keeps the window's text colour.
    void setColour(std::optional<ProductPalette::Colour> colour);
    std::optional<ProductPalette::Colour> colour() const { return m_colour; }

    // Other than Qt::ElideNone: the text stays on one line and is shortened with "…" where the label is narrower,
    // which then lets its layout make it as narrow as it needs. text() stays whole, and so does the tool tip.
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return m_elideMode; }
    // The text as it is drawn now.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColour();

    std::optional<ProductPalette::Colour> m_colour;
    Qt::TextElideMode m_elideMode = Qt::ElideNone;
    bool m_applying = false;
};
