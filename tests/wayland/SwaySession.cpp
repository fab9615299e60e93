/*
 * Starts a private headless sway in a temporary folder, builds the environments its clients run
 * with, and drives the helper processes that act as those clients. The SwaySession constructor
 * writes the configuration, starts sway and waits for its sockets and Xwayland's display;
 * clientEnvironment() and enter() then hand these values to child processes and to this process.
 * Probe reads a child's output line by line, while secondOutputFront() runs a child to its end and
 * parses one JSON report. Failures are kept as text, so a caller checks failure() before using a
 * session.
 */
#include "wayland/SwaySession.hpp"

#include "wayland/SharedSessions.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The outputs lie side by side: the first is 1280 wide, so the second starts at x 1280 and ends at
// 2304. The client started by exec writes the display and the authority file to a temporary name
// and then renames it, so whoever waits for "display" finds both lines complete. The xhost call
// admits root's X11 clients to an Xwayland that runs as another user.
const char* config = "xwayland enable\n"
                     "output HEADLESS-1 resolution 1280x720 position 0 0\n"
                     "output HEADLESS-2 resolution 1024x768 position 1280 0\n"
                     "exec sh -c 'xhost +si:localuser:root >/dev/null 2>&1; echo \"$DISPLAY\" > \"$HOME/display.tmp\"; "
                     "echo \"$XAUTHORITY\" >> \"$HOME/display.tmp\"; "
                     "mv \"$HOME/display.tmp\" \"$HOME/display\"'\n";

} // namespace

// Each failure sets m_failure and returns early, leaving the socket and display values empty.
SwaySession::SwaySession() {
    m_runtime = m_root.filePath(QStringLiteral("runtime"));
    m_home = m_root.filePath(QStringLiteral("home"));
    QDir().mkpath(m_runtime);
    QDir().mkpath(m_home);
    QDir().mkpath(m_root.filePath(QStringLiteral("client-home")));
    // XDG_RUNTIME_DIR has to belong to its user alone, with mode 0700.
    QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile configFile(m_root.filePath(QStringLiteral("config")));
    if (!configFile.open(QIODevice::WriteOnly) || configFile.write(config) < 0) {
        m_failure = QStringLiteral("cannot write sway's configuration");
        return;
    }
    configFile.close();

    QStringList command{QStringLiteral("sway"), QStringLiteral("-c"), configFile.fileName()};
    if (getuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) {
            m_failure = QStringLiteral("no user nobody to run sway as");
            return;
        }
        const QByteArray runtime = QFile::encodeName(m_runtime), home = QFile::encodeName(m_home);
        // sway needs to own the folders it writes to. QTemporaryDir creates its folder for the
        // owner only, so without 0755 on the root nobody could not reach the configuration or the
        // two folders in it.
        if (chown(runtime.constData(), nobody->pw_uid, nobody->pw_gid) != 0 ||
            chown(home.constData(), nobody->pw_uid, nobody->pw_gid) != 0 ||
            chmod(QFile::encodeName(m_root.path()).constData(), 0755) != 0) {
            m_failure = QStringLiteral("cannot hand sway's folders to nobody");
            return;
        }
        // setpriv replaces itself with sway, so m_sway still holds sway's own pid and its signals
        // reach sway directly.
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                              QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                              // Ends with the test program even when that is killed.
                              QStringLiteral("--pdeathsig"), QStringLiteral("TERM")} +
                  command;
    }
    // Starts from nothing rather than from this process's environment, so sway sees no display of
    // the user's session.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    environment.insert(QStringLiteral("HOME"), m_home);
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QStringLiteral("2"));
    // Lets wlroots start without input devices; the pixman renderer below draws in software and
    // needs no GPU.
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    m_sway.setProcessEnvironment(environment);
    m_sway.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_sway.setStandardOutputFile(QProcess::nullDevice());
    // The arguments are passed by reference, so start() sees the list after takeFirst() has
    // removed the program: "sway -c path" becomes the program sway with the arguments -c and path.
    m_sway.start(command.takeFirst(), command);
    if (!m_sway.waitForStarted()) {
        m_failure = QStringLiteral("sway did not start: ") + m_sway.errorString();
        return;
    }
    const QString displayFile = QDir(m_home).filePath(QStringLiteral("display"));
    const bool ready = eventually(
        [&] {
            // A sway that has exited will not become ready, so this ends the wait at once; the
            // state check after the wait tells this case from success.
            if (m_sway.state() != QProcess::Running)
                return true;
            // Sockets are listed only under QDir::System. The pattern is needed because sway puts
            // its user and process ids into the name.
            const QStringList sockets = QDir(m_runtime).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            return !sockets.isEmpty() && QFileInfo::exists(QDir(m_runtime).filePath(QStringLiteral("wayland-1"))) &&
                   QFileInfo::exists(displayFile);
        },
        15s);
    if (!ready || m_sway.state() != QProcess::Running) {
        m_failure = QStringLiteral("sway did not come up");
        return;
    }
    const QStringList sockets = QDir(m_runtime).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
    m_ipcSocket = QFile::encodeName(QDir(m_runtime).filePath(sockets.first()));
    readXwaylandFile(displayFile, m_x11Display, m_xauthority);
}

// Puts back the variables enter() changed, unsetting those that were not set before. sway has to
// end before m_root is destroyed, as its sockets and home lie in there; it gets five seconds to
// close by itself before it is killed.
SwaySession::~SwaySession() {
    for (auto saved = m_saved.cbegin(); saved != m_saved.cend(); ++saved) {
        if (saved.value())
            qputenv(saved.key().constData(), *saved.value());
        else
            qunsetenv(saved.key().constData());
    }
    if (m_sway.state() != QProcess::NotRunning) {
        m_sway.terminate();
        if (!m_sway.waitForFinished(5000)) {
            m_sway.kill();
            m_sway.waitForFinished();
        }
    }
}

// GDK_BACKEND and QT_QPA_PLATFORM pin the toolkits to one side, and only that side's display is
// set, so an X11 client cannot slip over to native Wayland or the reverse.
QProcessEnvironment compositorClientEnvironment(const CompositorClient& client, bool xwayland) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), client.home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), client.runtimeDir);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), client.busAddress);
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    if (xwayland) {
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(client.x11Display));
        // Left unset when empty, so that X11 clients fall back to their default authority file.
        if (!client.xauthority.isEmpty())
            environment.insert(QStringLiteral("XAUTHORITY"), QString::fromLocal8Bit(client.xauthority));
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), client.waylandDisplay);
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    }
    return environment;
}

// The text ":1\n/tmp/auth\n" gives ":1" and "/tmp/auth"; a missing second line gives an empty
// authority. If the file cannot be opened, both arguments keep their values.
void readXwaylandFile(const QString& path, QByteArray& display, QByteArray& xauthority) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    display = lines.value(0).trimmed();
    xauthority = lines.value(1).trimmed();
}

QProcessEnvironment SwaySession::clientEnvironment(bool xwayland) const {
    // The run's own session bus, or none at all: nothing of the user's session reaches the probes.
    const QString bus =
        SharedSessions::busFailure() ? QStringLiteral("disabled:") : qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    auto environment =
        compositorClientEnvironment({m_root.filePath(QStringLiteral("client-home")), m_runtime, bus,
                                     QString::fromLocal8Bit(waylandDisplay()), m_x11Display, m_xauthority},
                                    xwayland);
    // What tells a client of ours that it runs on sway.
    environment.insert(QStringLiteral("SWAYSOCK"), QString::fromLocal8Bit(m_ipcSocket));
    return environment;
}

// May be called again for every test: a variable is saved only the first time. If WAYLAND_DISPLAY
// was "wayland-0", the second call finds "wayland-1" but keeps "wayland-0" for the destructor. An
// empty optional stands for a variable that was not set.
void SwaySession::enter() {
    const std::pair<QByteArray, QByteArray> values[] = {
        {"WAYLAND_DISPLAY", waylandDisplay()}, {"XDG_RUNTIME_DIR", runtimeDir()}, {"SWAYSOCK", m_ipcSocket}};
    for (const auto& [name, value] : values) {
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData()))
                                                                             : std::nullopt);
        qputenv(name.constData(), value);
    }
}

// The names become parts of parameterized test names, where googletest takes only letters, digits
// and underscores.
const char* probeKindName(Probe::Kind kind) {
    switch (kind) {
    case Probe::Kind::gtkNative:
        return "GtkNative";
    case Probe::Kind::gtkXwayland:
        return "GtkXwayland";
    case Probe::Kind::qtNative:
        return "QtNative";
    case Probe::Kind::qtXwayland:
        return "QtXwayland";
    case Probe::Kind::mask:
        return "Mask";
    }
    return "";
}

// The GTK kinds run a Python script, the others this same test binary with a flag. A start that
// fails shows up in waitFor(), which finds the process not running.
Probe::Probe(const QProcessEnvironment& environment, Kind kind, const QString& title) : m_kind(kind) {
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (kind == Kind::gtkNative || kind == Kind::gtkXwayland)
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(QUORVEL_SOURCE_DIR "/tests/wayland/gtk_probe.py"), title});
    else
        m_process.start(QCoreApplication::applicationFilePath(),
                        {kind == Kind::mask ? QStringLiteral("--mask-probe") : QStringLiteral("--qt-probe"), title});
    m_process.waitForStarted();
}

Probe::~Probe() {
    // The mask ends on its own once its input closes, taking back what it set up in the compositor.
    m_process.closeWriteChannel();
    // The other kinds have nothing to take back, so with a timeout of 0 they are killed at once
    // unless they have already ended.
    if (!m_process.waitForFinished(m_kind == Kind::mask ? 5000 : 0)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

// Each line is compared once: after "shown", "focus", a wait for "focus" leaves m_checked at 2, so
// a second wait for it needs a new line. Lines passed over on the way are used up too. Output is
// drained before the state is checked, so what a process wrote just before it ended still counts.
bool Probe::waitFor(const QString& line, std::chrono::milliseconds within) {
    QDeadlineTimer deadline(within);
    for (;;) {
        while (m_process.canReadLine())
            m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        for (; m_checked < m_lines.size(); ++m_checked) {
            if (m_lines[m_checked] == line) {
                ++m_checked;
                return true;
            }
        }
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            // Goes into lines() so that the failure texts printed from it show how the process
            // stood.
            m_lines.append(QStringLiteral("(ended: %1 %2)").arg(m_process.exitCode()).arg(m_process.errorString()));
            return false;
        }
        // Waits in slices of 1 to 100 ms, so 2500 ms left gives 100 and 0 left gives 1. The lower
        // bound also keeps out negative values, which would wait without limit.
        m_process.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), 100))));
    }
}

namespace {

// Missing members read as 0, so an absent rectangle comes out empty.
QRectF rectOf(const QJsonValue& value) {
    const QJsonObject rect = value.toObject();
    return QRectF(rect.value(QLatin1String("x")).toDouble(), rect.value(QLatin1String("y")).toDouble(),
                  rect.value(QLatin1String("width")).toDouble(), rect.value(QLatin1String("height")).toDouble());
}

} // namespace

// The reading is done by a separate process because it has to be a Qt client of that compositor,
// with the given environment. It prints one JSON object, read here after it has ended.
SecondOutputFront secondOutputFront(const QProcessEnvironment& environment, const QString& compositor,
                                    const QString& title) {
    QProcess lister;
    lister.setProcessEnvironment(environment);
    lister.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lister.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--window-list"), compositor, title});
    SecondOutputFront front;
    if (!lister.waitForFinished(30000)) {
        lister.kill();
        lister.waitForFinished();
        front.failure = QStringLiteral("the lister did not finish");
        return front;
    }
    const QByteArray output = lister.readAllStandardOutput();
    const QJsonObject report = QJsonDocument::fromJson(output).object();
    const QJsonObject window = report.value(QLatin1String("front")).toObject();
    // Output that is not a JSON object parses to an empty report. The raw output goes into the
    // failure, and the fields below are still filled with whatever the report holds.
    if (report.isEmpty() || report.contains(QLatin1String("timedOut")))
        front.failure = QStringLiteral("not in front in time: ") + QString::fromUtf8(output);
    front.screen = rectOf(report.value(QLatin1String("screen")));
    front.bounds = rectOf(window.value(QLatin1String("bounds")));
    front.pid = window.value(QLatin1String("pid")).toInteger();
    front.title = window.value(QLatin1String("title")).toString();
    front.number = window.value(QLatin1String("number")).toInteger();
    front.numberBeforeShown = report.value(QLatin1String("numberBeforeShown")).toInteger();
    return front;
}
