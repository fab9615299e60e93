#pragma once

#include "support/PrivateSessionBus.hpp"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <optional>

// A KWin of the test's own on its virtual backend, with Xwayland, its own XDG_RUNTIME_DIR, HOME and session bus. Its
// applications folder has an entry that lends KWin's fake input to this test program, as Quorvel's installed entry
// does for Quorvel. Stopped with the object.
class KWinSession {
public:
    KWinSession();
    ~KWinSession();
    KWinSession(const KWinSession&) = delete;
    KWinSession& operator=(const KWinSession&) = delete;

    const QString& failure() const { return m_failure; }
    const PrivateSessionBus& bus() const { return m_bus; }
    QProcessEnvironment clientEnvironment(bool xwayland) const;
    // Points this process at the session (WAYLAND_DISPLAY, XDG_RUNTIME_DIR and the session bus) for good: the
    // process's session bus connection is made once.
    void enter() const;

private:
    QTemporaryDir m_root;
    PrivateSessionBus m_bus;
    QString m_runtime;
    QProcess m_kwin;
    QByteArray m_x11Display;
    QByteArray m_xauthority;
    QString m_failure;
};
