#pragma once

#include "ViewKit/ProductFont.hpp"

#include <QHash>
#include <QTextEdit>

// Text from data that the user can select and copy, as plain text, wrapped to the width its layout gives it: between
// words, and anywhere inside a word longer than a line (an OSC address or a web address has no break of its own), so
// a long value never widens its pane. Its height follows its width; it draws on its parent's background.
class SelectableText final : public QTextEdit {
    Q_OBJECT

public:
    explicit SelectableText(QWidget* parent = nullptr);
    SelectableText(ProductFont::Style style, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return toPlainText(); }
    // Where the lines sit: leading (the default) or trailing, as a value beside its label.
    void setTextAlignment(Qt::Alignment alignment);
    // An address on a line of its own breaks after its "/" and "-" where it must, as a path reads best, instead of
    // anywhere.
    void setBreaksAtSeparators(bool breaks);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    Qt::Alignment m_alignment = Qt::AlignLeading;
    bool m_breaksAtSeparators = false;
    bool m_applying = false;
    // The height at each width asked for: layouts ask again and again while they settle.
    mutable QHash<int, int> m_heights;
};
