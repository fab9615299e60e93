#include "Platform/AtSpi/AtSpiRoles.hpp"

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

QString AtSpiRoles::roleName(quint32 role) {
    switch (role) {
    case application:
        return QStringLiteral("AXApplication");
    case frame:
    case window:
    case dialog:
        return QStringLiteral("AXWindow");
    case menuBar:
        return QStringLiteral("AXMenuBar");
    case popupMenu:
        return QStringLiteral("AXMenu");
    case menu: // GTK 3: a title holding its submenu's items
    case menuItem:
    case checkMenuItem:
    case radioMenuItem:
    case tearoffMenuItem:
    case separator:
        return QStringLiteral("AXMenuItem");
    default:
        return QStringLiteral("AXUnknown");
    }
}

AccessibilityValue AtSpiRoles::subroleName(quint32 role) {
    return role == dialog ? QStringLiteral("AXDialog") : QStringLiteral("AXStandardWindow");
}

quint32 AtSpiRoles::stateOf(QStringView name) {
    if (name == u"AXMain")
        return activeState;
    if (name == u"AXMinimized")
        return iconifiedState;
    return enabledState;
}
