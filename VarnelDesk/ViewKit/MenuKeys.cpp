#include "ViewKit/MenuKeys.hpp"

#include "ViewKit/InputWatch.hpp"

#include <QAction>
#include <QApplication>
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

void startOnFirstItem(QMenu* menu) {
    if (!InputWatch::instance().isKeyboardInUse() || menu->activeAction())
        return;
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

} // namespace

void MenuKeys::install() {
    static const bool installed = [] {
        QObject::connect(&InputWatch::instance(), &InputWatch::menuShowing, qApp, startOnFirstItem);
        return true;
    }();
    Q_UNUSED(installed);
}
