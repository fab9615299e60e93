#pragma once

#include <QString>
#include <QTemporaryDir>

// Keeps the machine's own state away from a test program: a HOME, XDG folders and a runtime folder of the program's
// own, a session bus address that leads nowhere and no accessibility bus, all removed when it ends. Made first in
// main, before the Qt application reads any of them; a service a test starts (a bus, an X server, an office) sets its
// own on top.
class IsolatedSession {
public:
    IsolatedSession();
    IsolatedSession(const IsolatedSession&) = delete;
    IsolatedSession& operator=(const IsolatedSession&) = delete;

    QString home() const { return m_root.filePath(QStringLiteral("home")); }

private:
    QTemporaryDir m_root;
};
