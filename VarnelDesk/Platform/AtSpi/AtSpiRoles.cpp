/*
 * Translates the bus's role and state numbers and its action names into the terms of
 * Accessibility. Each function looks at its argument alone and keeps no state, so they can be
 * called in any order; a role without a translation reads as unknown.
 */
#include "Platform/AtSpi/AtSpiRoles.hpp"

// A menu counts because a GTK 3 title is an item that holds its submenu; a separator does not,
// though roleOf() calls it a menu item.
bool AtSpiRoles::isMenuItemRole(quint32 role) {
    return role == menuItem || role == checkMenuItem || role == radioMenuItem || role == tearoffMenuItem ||
           role == menu;
}

bool AtSpiRoles::isTopLevelRole(quint32 role) {
    return role != popupMenu && role != menu;
}

bool AtSpiRoles::isPressName(const QString& name) {
    return name.compare(QLatin1String("click"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("press"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("activate"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("toggle"), Qt::CaseInsensitive) == 0;
}

AccessibilityRole AtSpiRoles::roleOf(quint32 role) {
    switch (role) {
    case application:
        return AccessibilityRole::application;
    case frame:
    case window:
    case dialog:
        return AccessibilityRole::window;
    case menuBar:
        return AccessibilityRole::menuBar;
    case popupMenu:
        return AccessibilityRole::menu;
    case menu: // GTK 3: a title holding its submenu's items
    case menuItem:
    case checkMenuItem:
    case radioMenuItem:
    case tearoffMenuItem:
    case separator:
        return AccessibilityRole::menuItem;
    default:
        return AccessibilityRole::unknown;
    }
}

bool AtSpiRoles::isStandardWindow(quint32 role) {
    return role != dialog;
}

// An empty answer means the attribute is not a state and has to be read some other way.
std::optional<quint32> AtSpiRoles::stateOf(AccessibilityAttribute attribute) {
    switch (attribute) {
    case AccessibilityAttribute::active:
        return activeState;
    case AccessibilityAttribute::minimized:
        return iconifiedState;
    case AccessibilityAttribute::enabled:
        return enabledState;
    default:
        return std::nullopt;
    }
}
