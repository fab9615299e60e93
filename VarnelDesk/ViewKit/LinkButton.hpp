#pragma once

#include <QPushButton>

// A button that reads as a link: flat text in the accent colour, resolved at paint time so it follows the scheme.
class LinkButton final : public QPushButton {
    Q_OBJECT

public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
