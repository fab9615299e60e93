/*
 * Hands out Qt's shared session bus connection, after checking for signs of a bus where the caller
 * wants none started.
 */
#include "Platform/DBus/SessionBus.hpp"

#include <QDir>
#include <QFileInfo>

namespace {

bool hasSessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

} // namespace

std::optional<QDBusConnection> SessionBus::ifPresent() {
    // Looked up once per process, so later environment changes go unnoticed; whether the
    // connection is up is asked on each call.
    static const bool present = hasSessionBus();
    if (!present)
        return std::nullopt;
    QDBusConnection bus = connection();
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

QDBusConnection SessionBus::connection() {
    return QDBusConnection::sessionBus();
}
