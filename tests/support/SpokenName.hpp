#pragma once

#include <QAccessible>
#include <QWidget>

// The name assistive technology reads for a widget: its accessible name, or the title it shows.
inline QString spokenName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}
