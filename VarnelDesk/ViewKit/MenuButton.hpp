#pragma once

class QAbstractButton;
class QMenu;

// A button that opens a menu: pressing it (a click, Space, Return, a reader's press) shows the menu below it, or above
// it where the screen ends, and leaves the event loop as it is. Qt 6.4's own button menus (setMenu) run the menu in an
// event loop of their own until it closes, which would run the cues and the model's work nested inside it. As Qt's
// do: the button stays down while its menu is open, a click on it then only closes the menu, closing hands the focus
// back to whoever had it, and a reader is told the button opens a menu (the keyboard opens it on its first item, see
// MenuKeys). A push button draws its menu arrow.
namespace MenuButton {

// The menu stays owned by its parent; the button's own menu (QPushButton::menu) stays unset.
void attach(QAbstractButton* button, QMenu* menu);

// The menu attached to `button`, or null.
QMenu* menu(const QAbstractButton* button);

} // namespace MenuButton
