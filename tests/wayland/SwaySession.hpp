#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRectF>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <unistd.h>

// Polls `ready`, letting this process's events (a compositor's reports among them) arrive meanwhile; false once
// `within` has passed without it.
template <class Ready> bool eventually(Ready ready, std::chrono::milliseconds within = std::chrono::seconds(10)) {
    QDeadlineTimer deadline(within);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        usleep(10000);
    }
    return true;
}

// Where a client of a test compositor connects: what it is started with.
struct CompositorClient {
    QString home;
    QString runtimeDir;
    QString busAddress;
    QString waylandDisplay;
    QByteArray x11Display;
    QByteArray xauthority;
};
// The environment of such a client, native Wayland or X11 through Xwayland, with nothing of the test's own session.
QProcessEnvironment compositorClientEnvironment(const CompositorClient& client, bool xwayland);
// Reads the file a compositor's first client wrote: Xwayland's display, then its authority file.
void readXwaylandFile(const QString& path, QByteArray& display, QByteArray& xauthority);

// A headless sway of the test's own: two outputs, Xwayland, its own XDG_RUNTIME_DIR and HOME; its clients get the
// run's session bus (SharedSessions) where there is one. sway refuses to run as root, so under root it runs as
// nobody. Stopped with the object.
class SwaySession {
public:
    SwaySession();
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // Why sway could not be started; empty once it runs.
    const QString& failure() const { return m_failure; }
    QByteArray ipcSocket() const { return m_ipcSocket; }
    QByteArray runtimeDir() const { return QFile::encodeName(m_runtime); }
    QByteArray waylandDisplay() const { return "wayland-1"; }
    // Xwayland's display, as sway hands it to the programs it starts.
    QByteArray x11Display() const { return m_x11Display; }

    // The environment of a client of this sway: native Wayland, or X11 through Xwayland.
    QProcessEnvironment clientEnvironment(bool xwayland) const;
    // Points this process at the session (WAYLAND_DISPLAY, XDG_RUNTIME_DIR, SWAYSOCK) for the object's lifetime.
    void enter();

private:
    QTemporaryDir m_root;
    QString m_runtime;
    QString m_home;
    QProcess m_sway;
    QByteArray m_ipcSocket;
    QByteArray m_x11Display;
    QByteArray m_xauthority;
    QString m_failure;
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};

// A probe window in a process of its own that reports what it receives, a line each ("shown", "focus", "key s
// ctrl+shift"), or the audience mask, which reports "shown" once it is on screen. Stopped with the object.
class Probe {
public:
    enum class Kind { gtkNative, gtkXwayland, qtNative, qtXwayland, mask };

    // Started with the environment of a compositor's client (SwaySession::clientEnvironment()); the mask's title
    // names the output it covers.
    Probe(const QProcessEnvironment& environment, Kind kind, const QString& title);
    static bool isXwayland(Kind kind) { return kind == Kind::gtkXwayland || kind == Kind::qtXwayland; }
    ~Probe();

    pid_t pid() const { return pid_t(m_process.processId()); }
    // Waits for a line equal to `line`, reading on; false when none came in time.
    bool waitFor(const QString& line, std::chrono::milliseconds within = std::chrono::seconds(10));
    // Every line read so far.
    const QStringList& lines() const { return m_lines; }

private:
    Kind m_kind;
    QProcess m_process;
    QStringList m_lines;
    qsizetype m_checked = 0;
};

const char* probeKindName(Probe::Kind kind);

// What Quorvel's window list shows on top of a compositor's second output, read as the handoff reads it by a Qt
// client of that compositor (the test binary with --window-list; `compositor` "sway" or "kwin"): once the window
// titled `title` is the front one there, or, with `title` "--mask", once a mask panel it opened is.
struct SecondOutputFront {
    QString failure; // empty when the window came to the front
    QRectF screen;   // the output, as Qt's screen has it
    QRectF bounds;   // the front window's
    qint64 pid = 0;
    QString title;
    qint64 number = 0;
    qint64 numberBeforeShown = 0; // the mask's, looked up by its title before it was shown
};
SecondOutputFront secondOutputFront(const QProcessEnvironment& environment, const QString& compositor,
                                    const QString& title);
