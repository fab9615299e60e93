#include "ViewKit/TabOrder.hpp"

#include <QWidget>

namespace TabOrder {

namespace {

// Also a widget that takes the focus by click alone now: one row of a list that is one Tab stop may take Tab later.
bool takesFocus(const QWidget* widget) {
    return widget && widget->focusPolicy() != Qt::NoFocus && !widget->focusProxy();
}

} // namespace

QList<QWidget*> stops(const QWidget* container) {
    QList<QWidget*> found;
    if (!container)
        return found;
    // The chain is a ring over the whole window: walk it once round from the container.
    const QWidget* start = container;
    for (QWidget* next = container->nextInFocusChain(); next && next != start; next = next->nextInFocusChain()) {
        if (container->isAncestorOf(next) && takesFocus(next))
            found.append(next);
    }
    return found;
}

QWidget* chain(QWidget* before, const QList<QWidget*>& widgets) {
    QWidget* last = before;
    for (QWidget* widget : widgets) {
        if (!takesFocus(widget) || widget == last)
            continue;
        if (last && takesFocus(last))
            QWidget::setTabOrder(last, widget);
        last = widget;
    }
    return last;
}

} // namespace TabOrder
