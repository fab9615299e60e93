#include "ViewKit/MenuKeys.hpp"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>

namespace {

QAction* firstItem(const QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator())
            return action;
    }
    return nullptr;
}

class FirstItemFromKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            m_lastInputWasKey = true;
            break;
        case QEvent::ContextMenu:
            // The X11 platform sends the Menu key's menu before the key itself.
            m_lastInputWasKey = static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // Qt moves the pointer's widgets itself as windows show and hide; only the user's own mouse counts.
            if (event->spontaneous())
                m_lastInputWasKey = false;
            break;
        case QEvent::Show:
            if (auto* menu = qobject_cast<QMenu*>(watched); menu && m_lastInputWasKey && !menu->activeAction())
                startOnFirstItem(menu);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void startOnFirstItem(QMenu* menu) {
        // Once the menu is on screen, so that the item's focus is told inside a shown menu. A menu the menu bar or a
        // parent menu opened on an item meanwhile keeps it.
        QPointer<QMenu> shown(menu);
        QMetaObject::invokeMethod(
            menu,
            [shown] {
                if (shown && shown->isVisible() && !shown->activeAction())
                    if (QAction* first = firstItem(*shown))
                        shown->setActiveAction(first);
            },
            Qt::QueuedConnection);
    }

    bool m_lastInputWasKey = false;
};

} // namespace

void MenuKeys::install() {
    static const bool installed = [] {
        qApp->installEventFilter(new FirstItemFromKeys(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}
