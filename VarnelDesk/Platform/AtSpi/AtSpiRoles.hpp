#pragma once

#include "Platform/Accessibility.hpp"

#include <QString>

#include <optional>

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

// What the menu and window readers are told an element of this AT-SPI role is.
AccessibilityRole roleOf(quint32 role);
// Whether a window of this role is an ordinary one: anything but a dialog.
bool isStandardWindow(quint32 role);
// Whether the attribute is one of the element's states, and which: active and minimized of a window, enabled of an
// item.
std::optional<quint32> stateOf(AccessibilityAttribute attribute);

} // namespace AtSpiRoles
