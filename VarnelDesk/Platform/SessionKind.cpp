/*
 * Works out which kind of desktop session the process runs in. currentSessionKind() takes a known
 * name from QUORVEL_SESSION first; otherwise currentSessionOffer() gathers the facts from the
 * environment and the bus, and sessionKindFor() decides from those alone.
 */
#include "Platform/SessionKind.hpp"

#include "Platform/DBus/SessionBus.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDebug>
#include <QFileInfo>

SessionKind sessionKindFor(const SessionOffer& offer) {
    // Tested first, so an offscreen run inside a Wayland session is still headless.
    const bool displayless =
        offer.qtPlatform == QLatin1String("offscreen") || offer.qtPlatform == QLatin1String("minimal");
    if (displayless)
        return SessionKind::headless;
    // Comes before the "xcb" test: Qt on "xcb" with WAYLAND_DISPLAY set and KWin on the bus gives
    // kwin, not x11.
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
    offer.waylandDisplay = waylandDisplayNamed();
    const QString swaySocket = qEnvironmentVariable("SWAYSOCK");
    offer.swayIpc = !swaySocket.isEmpty() && QFileInfo(swaySocket).exists();
    // The bus is asked only where its answer can matter, as sway's socket takes precedence over
    // KWin. No bus interface, or a failed query, reads as no KWin.
    if (offer.waylandDisplay && !offer.swayIpc) {
        const auto* bus = SessionBus::connection().interface();
        offer.kwinScripting = bus && bus->isServiceRegistered(QStringLiteral("org.kde.KWin")).value();
    }
    return offer;
}

std::optional<SessionKind> sessionKindNamed(const QString& name) {
    static const std::pair<QLatin1String, SessionKind> names[] = {
        {QLatin1String("x11"), SessionKind::x11},
        {QLatin1String("sway"), SessionKind::wlroots},
        {QLatin1String("kwin"), SessionKind::kwin},
        {QLatin1String("portal"), SessionKind::otherWayland},
        {QLatin1String("headless"), SessionKind::headless},
    };
    for (const auto& [text, kind] : names) {
        if (name == text)
            return kind;
    }
    return std::nullopt;
}

SessionKind currentSessionKind(const QString& qtPlatform) {
    const QString named = qEnvironmentVariable("QUORVEL_SESSION");
    if (!named.isEmpty()) {
        // An unknown name is only warned about, and the session is then detected as usual.
        if (const auto kind = sessionKindNamed(named))
            return *kind;
        qWarning().noquote() << "QUORVEL_SESSION names no session Quorvel knows (x11, sway, kwin, portal, headless):"
                             << named;
    }
    return sessionKindFor(currentSessionOffer(qtPlatform));
}

bool waylandDisplayNamed() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
