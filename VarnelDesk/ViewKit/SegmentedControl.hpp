#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

class QButtonGroup;

// A row of exclusive segments on a violet-washed rounded track; the chosen one is filled with the segment tint.
// Each segment is a checkable button in one exclusive group, so arrow keys move the choice; the group is one Tab stop,
// the chosen segment, and reads as a group of radio buttons named by the control's accessible name.
class SegmentedControl final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)

public:
    explicit SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    int count() const;
    QAbstractButton* segment(int index) const;

signals:
    // Only for the user's choice and setCurrentIndex() with another index.
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followChoiceWithTab();

    QButtonGroup* m_group;
};

// One segment of a SegmentedControl.
class SegmentButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SegmentButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};
