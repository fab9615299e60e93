#pragma once

#include <QString>

// The names of the process's serial queues. One name is one thread, so every caller of a queue names it from here:
// a name spelt twice could differ and start a second thread beside the first.
namespace QueueNames {

inline const QString actions = QStringLiteral("varnel.desk.actions");
inline const QString changelog = QStringLiteral("varnel.desk.changelog");
inline const QString consentKeynote = QStringLiteral("varnel.desk.consent.keynote");
inline const QString consentSpotify = QStringLiteral("varnel.desk.consent.spotify");
inline const QString displaySampler = QStringLiteral("varnel.desk.display-sampler");
inline const QString impress = QStringLiteral("varnel.desk.impress");
inline const QString localActions = QStringLiteral("varnel.desk.local-actions");
inline const QString menus = QStringLiteral("varnel.desk.menus");
inline const QString open = QStringLiteral("varnel.desk.open");
inline const QString outputRestoration = QStringLiteral("varnel.desk.output-restoration");
inline const QString shortcutList = QStringLiteral("varnel.desk.shortcut-list");
inline const QString spotifyEvents = QStringLiteral("varnel.desk.spotify.events");
inline const QString spotifyInstant = QStringLiteral("varnel.desk.spotify.instant");
inline const QString udp = QStringLiteral("varnel.desk.udp");

} // namespace QueueNames
