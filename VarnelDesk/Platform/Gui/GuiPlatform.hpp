#pragma once

#include "Platform/Backend/BackendSet.hpp"
#include "Platform/SessionKind.hpp"

// The kind of session this process runs in (see currentSessionKind()), with Qt on the platform it runs on. Needs a
// QGuiApplication.
SessionKind sessionKind();
// Qt itself runs as a native Wayland client (not on Xwayland, not offscreen): for Qt's own windows only, never to
// pick a backend.
bool qtOnWayland();

// The backends of one kind of session:
//   x11      X11Applications, the X tree's windows (GuiDisplayServer), XTest, _NET_ACTIVE_WINDOW raises
//   wlroots  WaylandApplications with sway's windows and wlroots' virtual keyboard
//   kwin     WaylandApplications with KWin's windows and fake input
//   otherWayland  WaylandApplications with AT-SPI's windows and the portal's keyboard; no raise, with the reason
//   headless none
// Main thread.
BackendSet selectBackends(SessionKind kind);

// Replaces the host services that need a screen (opening files and web addresses, the clipboard, the displays,
// mask panels, the running applications and keyboard events) with their Qt Gui forms on the session's backends, and
// reaches other applications' menus over the accessibility bus. The application calls it once at start-up, on the
// main thread, after creating its QApplication.
void installGuiPlatform();
