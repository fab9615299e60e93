#pragma once

#include <QString>

// The freedesktop desktop portal's one object on the session bus, which every portal interface lives on.
namespace DesktopPortal {
inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
} // namespace DesktopPortal
