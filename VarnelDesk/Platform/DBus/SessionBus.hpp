#pragma once

#include <QDBusConnection>

#include <optional>

// The one way to the user's D-Bus session bus (media players, the desktop portal, KWin's scripting, the accessibility
// bus's address, the desktop's appearance). Any thread.
namespace SessionBus {

// The session bus, connected on first use. None when the session has none (DBUS_SESSION_BUS_ADDRESS is unset and
// $XDG_RUNTIME_DIR/bus does not exist) or it cannot be reached: nothing asked this way ever starts a bus of its own.
std::optional<QDBusConnection> ifPresent();

// The session bus as Qt connects to it, connected or not; for services that report a bus they cannot reach
// themselves.
QDBusConnection connection();

} // namespace SessionBus
