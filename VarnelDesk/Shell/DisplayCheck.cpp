#include "Shell/DisplayCheck.hpp"

#include "Platform/SessionKind.hpp"

#include <QDir>
#include <QLibraryInfo>

#include <xcb/xcb.h>

namespace {

bool hasWaylandPlatform() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

} // namespace

DisplayCheck::DisplayCheck() : m_missing(check()) {}

DisplayCheck::~DisplayCheck() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

std::optional<QString> DisplayCheck::check() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return std::nullopt;
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty()) {
        m_connection = xcb_connect(display.constData(), nullptr);
        if (!xcb_connection_has_error(m_connection))
            return std::nullopt;
    }
    if (platform.isEmpty() && waylandDisplayNamed() && hasWaylandPlatform())
        return std::nullopt;
    if (!display.isEmpty())
        return QStringLiteral("Quorvel cannot open the display %1 that DISPLAY names: no X server answers there.")
            .arg(QString::fromLocal8Bit(display));
    if (waylandDisplayNamed())
        return QStringLiteral("Quorvel needs an X11 display here, and DISPLAY is empty.");
    return QStringLiteral(
        "Quorvel needs a graphical desktop, and no display is set: DISPLAY and WAYLAND_DISPLAY are both empty.");
}
