#include "Platform/SessionKind.hpp"

#include "Platform/DBus/SessionBus.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>

SessionKind sessionKindFor(const SessionOffer& offer) {
    const bool displayless =
        offer.qtPlatform == QLatin1String("offscreen") || offer.qtPlatform == QLatin1String("minimal");
    if (displayless)
        return SessionKind::headless;
    if (offer.waylandDisplay || offer.qtPlatform.startsWith(QLatin1String("wayland"))) {
        if (offer.swayIpc)
            return SessionKind::wlroots;
        if (offer.kwinScripting)
            return SessionKind::kwin;
        return SessionKind::otherWayland;
    }
    return offer.qtPlatform == QLatin1String("xcb") ? SessionKind::x11 : SessionKind::headless;
}

SessionOffer currentSessionOffer(const QString& qtPlatform) {
    SessionOffer offer;
    offer.qtPlatform = qtPlatform;
    offer.waylandDisplay = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QString swaySocket = qEnvironmentVariable("SWAYSOCK");
    offer.swayIpc = !swaySocket.isEmpty() && QFileInfo(swaySocket).exists();
    if (offer.waylandDisplay && !offer.swayIpc) {
        const auto* bus = SessionBus::connection().interface();
        offer.kwinScripting = bus && bus->isServiceRegistered(QStringLiteral("org.kde.KWin")).value();
    }
    return offer;
}
