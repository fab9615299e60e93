#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// Starts `server` (Xvfb with `arguments`) on a display number nobody uses, never the lowest free one (the user's own
// may come and take it): upward from a high number, past the lock files and sockets of running servers, and on to
// the next number when another server takes one first. Answers the display's name (":412"), or none with the reason
// in `error`.
std::optional<QByteArray> startOnFreeDisplay(QProcess& server, const QStringList& arguments, QString& error);
