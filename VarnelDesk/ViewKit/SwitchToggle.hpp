#pragma once

#include <QAbstractButton>

// An on/off switch: a checkable button showing its title beside a rounded track with a knob. A click, Space and an
// assistive Toggle all click it, so whoever listens to clicked() stores the change and then sets what was stored; it
// is reported to accessibility as a check box named by its accessible name, else its title.
class SwitchToggle final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchToggle(const QString& title = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QRect trackRect() const;
};
