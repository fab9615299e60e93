#pragma once

#include "ViewKit/RowControlSource.hpp"

#include <QListView>
#include <QPersistentModelIndex>

class AttentionListModel;

// The attention card's rows: each row's title and detail with its one button, painted by a delegate, so that a card
// of hundreds of rows costs what its visible rows cost. The list never scrolls: it is as tall as its rows and the
// page scrolls it. Its buttons answer the mouse as push buttons do (hover, and a click is a press and a release over
// the same button) and the keyboard on the current row (Space or Return); assistive technology finds each button
// under its row, named with the row, and presses it as a click does. Hover, press and the current row follow their
// entry through any change of the model.
class AttentionList final : public QListView, public RowControlSource {
    Q_OBJECT

public:
    explicit AttentionList(AttentionListModel* model, QWidget* parent = nullptr);

    // The row's button, in the viewport's coordinates.
    QRect buttonRect(const QModelIndex& index) const;
    QModelIndex hoveredButton() const { return m_hovered; }
    QModelIndex pressedButton() const { return m_pressed; }
    bool isButtonDown(const QModelIndex& index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QList<Control> rowControls(const QModelIndex& index) const override;
    void activateRowControl(const QModelIndex& index, int control) override;

signals:
    void buttonClicked(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The page scrolls, not the list: the wheel goes to the page, and the current row is revealed in it.
    void wheelEvent(QWheelEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    QModelIndex buttonAt(const QPoint& position) const;
    void setHovered(const QModelIndex& index);
    void setPressed(const QModelIndex& index);

    QPersistentModelIndex m_hovered;
    QPersistentModelIndex m_pressed;
    // The pointer is over the pressed button: it is drawn down and a release clicks it.
    bool m_pressedUnder = false;
};
