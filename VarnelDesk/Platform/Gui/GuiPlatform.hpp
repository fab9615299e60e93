#pragma once

// Replaces the host services that need a screen (opening files and web addresses, the clipboard, the displays,
// mask panels, and on X11 the running applications and keyboard events) with their Qt Gui forms, and reaches other
// applications' menus over the accessibility bus. The application calls it once at start-up, on the main thread,
// after creating its QApplication.
void installGuiPlatform();
