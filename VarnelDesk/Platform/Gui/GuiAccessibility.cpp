/*
 * Equates trust with the keyboard service's present ability to post events.
 */
#include "Platform/Gui/GuiAccessibility.hpp"

#include "Platform/KeyboardEvents.hpp"

bool GuiAccessibility::isProcessTrusted() {
    return m_keyboard.mayPostEvents();
}
