#pragma once

#include <QObject>

class QMenu;

// Whether the user works with the keyboard or the pointer, watched once for the whole application: what is shown only
// to keyboard users (the focus ring) and what a key opens otherwise than a click (a menu on its first item) read it
// here. A key press, the Menu key's menu and focus moved by Tab or a shortcut count as the keyboard; a press of a
// pointer button, a touch, a pointer's context menu and focus moved by a click as the pointer. Moving the pointer
// counts as neither, so a keyboard user who brushes the mouse keeps the ring.
class InputWatch final : public QObject {
    Q_OBJECT

public:
    // The application's one watch, installed on first use.
    static InputWatch& instance();

    bool isKeyboardInUse() const { return m_keyboardInUse; }

signals:
    void keyboardInUseChanged(bool inUse);
    // A menu is about to be shown on screen.
    void menuShowing(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    void setKeyboardInUse(bool inUse);

    bool m_keyboardInUse = false;
};
