#pragma once

#include "ViewKit/ProductLabel.hpp"

#include <QStringList>

// A plain-text label that wraps to at most a given number of lines; the last line shown ends in "…" when the text
// goes on. Its text and accessible name stay whole.
class LineLimitedLabel final : public ProductLabel {
    Q_OBJECT

public:
    LineLimitedLabel(const QString& text, int maximumLines, QWidget* parent = nullptr);
    LineLimitedLabel(const QString& text, ProductFont::Style style, int maximumLines, QWidget* parent = nullptr);

    int maximumLines() const { return m_maximumLines; }
    // The lines drawn at a text width.
    QStringList shownLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int verticalMargins() const;
    int limitedHeight(int lines) const;

    int m_maximumLines;
};
