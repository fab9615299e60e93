#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;

// Makes a column of row buttons one Tab stop, as a list is: Tab enters at the row last focused (else the first), Up
// and Down move between the rows, Home and End go to the first and the last; Space presses a row as ever.
class RovingFocus final : public QObject {
    Q_OBJECT

public:
    explicit RovingFocus(QObject* parent = nullptr);

    // The rows, top to bottom, in place of any before; the row that was the Tab stop stays it while it is listed.
    void setButtons(const QList<QAbstractButton*>& buttons);
    QAbstractButton* stop() const { return m_stop; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeStop(QAbstractButton* button);
    QAbstractButton* neighbour(QAbstractButton* from, int key) const;

    QList<QPointer<QAbstractButton>> m_buttons;
    QPointer<QAbstractButton> m_stop;
};
