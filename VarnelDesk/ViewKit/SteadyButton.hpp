#pragma once

#include <QPushButton>

// A push button that keeps the keyboard focus while it is briefly unavailable (the receiver stopping after its own
// Stop): it looks disabled and ignores presses, but the focus stays on it instead of jumping to the next control, so
// a screen reader goes on hearing this button and its new title. Clicked with the mouse, it is disabled and the focus
// goes nowhere rather than to the next control.
class SteadyButton final : public QPushButton {
    Q_OBJECT

public:
    explicit SteadyButton(QWidget* parent = nullptr);

    void setAvailable(bool available);
    bool isAvailable() const { return m_available; }

protected:
    bool hitButton(const QPoint& position) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_available = true;
    // The latest press or focus came from the mouse: no keyboard focus to keep.
    bool m_usedWithMouse = false;
};
