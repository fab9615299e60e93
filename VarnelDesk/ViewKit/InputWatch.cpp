#include "ViewKit/InputWatch.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMenu>

InputWatch& InputWatch::instance() {
    // Owned by the application, so that it goes with it rather than outliving it as a leak.
    static InputWatch* const watch = [] {
        auto* made = new InputWatch(qApp);
        qApp->installEventFilter(made);
        return made;
    }();
    return *watch;
}

bool InputWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        setKeyboardInUse(true);
        break;
    case QEvent::ContextMenu:
        // The X11 platform sends the Menu key's menu before the key itself.
        setKeyboardInUse(static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        setKeyboardInUse(false);
        break;
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            setKeyboardInUse(true);
        else if (reason == Qt::MouseFocusReason)
            setKeyboardInUse(false);
        break;
    }
    case QEvent::Show:
        if (auto* menu = qobject_cast<QMenu*>(watched))
            emit menuShowing(menu);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void InputWatch::setKeyboardInUse(bool inUse) {
    if (m_keyboardInUse == inUse)
        return;
    m_keyboardInUse = inUse;
    emit keyboardInUseChanged(inUse);
}
