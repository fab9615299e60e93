#pragma once

#include <QString>

// How the desktop and this program name Quorvel.
namespace ApplicationIdentity {

// The reverse-DNS id that the desktop entry, the AppStream metadata and the icons are installed under, and the
// desktop file name the windows carry, so that the desktop matches them to the entry.
inline const QString desktopId = QStringLiteral("org.quorvel.Quorvel");
// The application name: it names the settings folder (~/.config/Quorvel) and the windows' class (WM_CLASS
// "quorvel", "Quorvel"), so it stays as it is whatever the id.
inline const QString applicationName = QStringLiteral("Quorvel");
// The installed program, on the PATH.
inline const QString executableName = QStringLiteral("quorvel");

} // namespace ApplicationIdentity
