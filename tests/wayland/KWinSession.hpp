#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <optional>

// A KWin of the test's own on its virtual backend, with Xwayland and its own XDG_RUNTIME_DIR and HOME, on this
// process's session bus (one of the run's own: see SharedSessions). Its applications folders hold an entry that lends
// KWin's fake input to this test program, and Quorvel's own entry installed from the build as the package installs
// it, under a prefix of the session's own. Stopped with the object.
class KWinSession {
public:
    KWinSession();
    ~KWinSession();
    KWinSession(const KWinSession&) = delete;
    KWinSession& operator=(const KWinSession&) = delete;

    const QString& failure() const { return m_failure; }
    QProcessEnvironment clientEnvironment(bool xwayland) const;
    // Points this process at the session (WAYLAND_DISPLAY, XDG_RUNTIME_DIR), and away from any sway.
    void enter() const;
    // Runs a script in this KWin (its `workspace` API); whether KWin ran it. After enter().
    bool runScript(const QByteArray& source);
    // Where Quorvel's installed entry says its program is, and a place outside the prefix: this test program is at
    // both.
    QString installedProgram() const { return m_root.filePath(QStringLiteral("installed/bin/quorvel")); }
    QString elsewhere() const { return m_root.filePath(QStringLiteral("elsewhere/quorvel")); }

private:
    QTemporaryDir m_root;
    QString m_runtime;
    QProcess m_kwin;
    QByteArray m_x11Display;
    QByteArray m_xauthority;
    QString m_failure;
    int m_scripts = 0;
};
