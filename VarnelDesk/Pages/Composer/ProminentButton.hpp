#pragma once

#include <QPushButton>

// The sheets' primary action: a rounded button filled with the palette's segment tint, white text, never
// auto-default. Painted here, so its colours follow the scheme at paint time.
class ProminentButton final : public QPushButton {
    Q_OBJECT

public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
