#pragma once

#include <QAbstractSpinBox>

class QLineEdit;

// A text field with its stepper arrows inside its frame, as a spin box draws them. The host owns the value: it sets
// the text, reads the entry when editing finishes, says which ways can still step, and takes each arrow click or
// Up/Down key as stepRequested().
class StepperField final : public QAbstractSpinBox {
    Q_OBJECT

public:
    explicit StepperField(QWidget* parent = nullptr);

    QLineEdit* field() const { return lineEdit(); }
    void setStepsEnabled(bool up, bool down);
    void stepBy(int steps) override;

signals:
    void stepRequested(int steps);

protected:
    StepEnabled stepEnabled() const override;
    // Any text may be typed; the host decides what an entry means.
    QValidator::State validate(QString& input, int& position) const override;

private:
    bool m_up = true;
    bool m_down = true;
};
