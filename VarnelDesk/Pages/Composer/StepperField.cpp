#include "Pages/Composer/StepperField.hpp"

#include <QLineEdit>

StepperField::StepperField(QWidget* parent) : QAbstractSpinBox(parent) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

void StepperField::setStepsEnabled(bool up, bool down) {
    if (up == m_up && down == m_down)
        return;
    m_up = up;
    m_down = down;
    update();
}

void StepperField::stepBy(int steps) {
    emit stepRequested(steps);
}

QAbstractSpinBox::StepEnabled StepperField::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (m_up)
        enabled |= StepUpEnabled;
    if (m_down)
        enabled |= StepDownEnabled;
    return enabled;
}

QValidator::State StepperField::validate(QString&, int&) const {
    return QValidator::Acceptable;
}
