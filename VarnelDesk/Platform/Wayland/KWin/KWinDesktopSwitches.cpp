/*
 * Turns KWin's currentChanged signal on the session bus into a post of the switched() notice. The
 * constructor subscribes, and the destructor takes back only a subscription the bus accepted.
 */
#include "Platform/Wayland/KWin/KWinDesktopSwitches.hpp"

#include "Platform/DBus/SessionBus.hpp"

namespace {
const QString service = QStringLiteral("org.kde.KWin");
const QString path = QStringLiteral("/VirtualDesktopManager");
const QString interface = QStringLiteral("org.kde.KWin.VirtualDesktopManager");
const QString signal = QStringLiteral("currentChanged");
} // namespace

KWinDesktopSwitches::KWinDesktopSwitches() {
    // Bound to the service's name, the bus passes on only what KWin itself sends.
    m_listening =
        SessionBus::connection().connect(service, path, interface, signal, this, SLOT(currentChanged(QString)));
}

KWinDesktopSwitches::~KWinDesktopSwitches() {
    if (m_listening)
        SessionBus::connection().disconnect(service, path, interface, signal, this, SLOT(currentChanged(QString)));
}

// The signal's argument is dropped: the notice says only that a switch took place.
void KWinDesktopSwitches::currentChanged(const QString&) {
    switched().post();
}
