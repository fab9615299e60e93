#include "ViewKit/SteadyButton.hpp"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

SteadyButton::SteadyButton(QWidget* parent) : QPushButton(parent) {}

void SteadyButton::setAvailable(bool available) {
    const bool keepsFocus = hasFocus() && !m_usedWithMouse;
    if (available == m_available && isEnabled() == (available || keepsFocus))
        return;
    m_available = available;
    // Disabling the button the keyboard is on would pass the focus on; it keeps it and only looks disabled. Clicked
    // with the mouse, the focus goes nowhere rather than to a control the user never chose.
    if (!available && hasFocus() && !keepsFocus)
        clearFocus();
    setEnabled(available || keepsFocus);
    if (!available)
        setDown(false);
    update();
}

bool SteadyButton::hitButton(const QPoint& position) const {
    return m_available && QPushButton::hitButton(position);
}

void SteadyButton::keyPressEvent(QKeyEvent* event) {
    m_usedWithMouse = false;
    const int key = event->key();
    if (!m_available &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select)) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void SteadyButton::mousePressEvent(QMouseEvent* event) {
    m_usedWithMouse = true;
    QPushButton::mousePressEvent(event);
}

void SteadyButton::focusInEvent(QFocusEvent* event) {
    m_usedWithMouse = event->reason() == Qt::MouseFocusReason;
    QPushButton::focusInEvent(event);
}

void SteadyButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    if (!m_available)
        setEnabled(false);
}

void SteadyButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (!m_available) {
        option.state &= ~(QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken);
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    }
    painter.drawControl(QStyle::CE_PushButton, option);
}
