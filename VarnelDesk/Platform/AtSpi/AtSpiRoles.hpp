#pragma once

#include "Platform/Accessibility.hpp"

#include <QString>
#include <QStringView>

// AT-SPI's roles, states and action names (atspi-constants.h), and what they read as to the callers of
// Accessibility: the one place that knows both. Qt's unnamed "popup menu" under a menu title is the wrapper that
// gives way to its items; a GTK 3 title ("menu") holds its items itself. Pure; any thread.
namespace AtSpiRoles {

enum Role : quint32 {
    checkMenuItem = 8,
    dialog = 16,
    frame = 23,
    menu = 33,
    menuBar = 34,
    menuItem = 35,
    popupMenu = 41,
    radioMenuItem = 45,
    separator = 50,
    tearoffMenuItem = 59,
    window = 69,
    application = 75,
};
constexpr quint32 activeState = 1;
constexpr quint32 enabledState = 8;
constexpr quint32 iconifiedState = 15;

bool isMenuItemRole(quint32 role);
// An application's own children are its top-levels, whatever role a toolkit gives them (a Qt widget without a main
// window is a "filler"); only menus that pop up there are not windows.
bool isTopLevelRole(quint32 role);
// Whether an action of the bus presses the element ("click", "Press", "activate", "toggle").
bool isPressName(const QString& name);

// The role the menu reader is told for an AT-SPI role ("AXMenuBar", "AXMenu", "AXMenuItem", ...).
QString roleName(quint32 role);
// What the window reader is told of a window's kind.
AccessibilityValue subroleName(quint32 role);
// The state a Boolean attribute reads: "AXMain" and "AXMinimized" of a window, "AXEnabled" of an item.
quint32 stateOf(QStringView name);

} // namespace AtSpiRoles
