#pragma once

#include <QList>

class QWidget;

// Keeps Tab in reading order where widgets are made after those that follow them (rows built as data arrives, cards
// made as they scroll into view): a widget joins the focus chain at its end, wherever it stands on the page.
namespace TabOrder {

// The widgets inside `container` that take the focus (by Tab, or by click alone for now), in focus-chain order.
QList<QWidget*> stops(const QWidget* container);
// Puts `widgets` right after `before`, in the order given; those that take no focus are passed over. Answers the last
// one placed (`before` when none was).
QWidget* chain(QWidget* before, const QList<QWidget*>& widgets);

} // namespace TabOrder
