#pragma once

#include <QPushButton>

// A button that reads as a link: its title in the accent colour, underlined under the pointer, with the pointing hand,
// and no frame or padding beside it, so it starts where the text above it starts. As tall as every other button, so
// it lines up in a row of them. Colours are resolved at paint time, so it follows the scheme.
class LinkButton final : public QPushButton {
    Q_OBJECT

public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
