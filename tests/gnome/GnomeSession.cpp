/*
 * Brings up a private GNOME Shell desktop for the tests, in two steps, and takes it down again.
 * The first step prepares folders and environment variables, then starts a system bus, a session
 * bus and the headless shell; the second waits for the shell, learns its X display from its log,
 * closes its overview and passes the display on to the session bus. The steps share the temporary
 * folder, the process list and this process's own environment, through which later programs find
 * the session. Both steps return a reason on failure and nothing on success, and the second must
 * follow the first.
 */
#include "gnome/GnomeSession.hpp"

#include "support/BusDaemon.hpp"
#include "support/SessionBusConfiguration.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A short write counts as a failure too. The file closes on return, so a program started
// afterwards can read it.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives an invalid QVariant when the call fails or the reply is empty, so a caller can tell "no
// answer" from a value of false. The reply to Get wraps the value in a D-Bus variant, which is
// unwrapped here.
QVariant shellProperty(const QDBusConnection& bus, const QString& name) {
    auto get = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({QStringLiteral("org.gnome.Shell"), name});
    const auto reply = bus.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// The shell opens its overview once it has started; closes it then, and waits until the shell says it is closed.
bool closeStartupOverview(const QDBusConnection& bus) {
    // While the shell does not answer, both overviewIs(true) and overviewIs(false) are false, so
    // silence is never taken for a closed overview.
    const auto overviewIs = [&](bool shown) {
        const QVariant active = shellProperty(bus, QStringLiteral("OverviewActive"));
        return active.isValid() && active.toBool() == shown;
    };
    // Waits for the overview to open first: before that it reads as closed, and the loop below
    // would return true just ahead of its opening. Running out of the 20 seconds is no failure
    // here; the closing loop still decides.
    for (const auto until = Clock::now() + 20s; !overviewIs(true) && Clock::now() < until;)
        QThread::msleep(50);
    auto set = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set.setArguments({QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive"),
                      QVariant::fromValue(QDBusVariant(false))});
    // Looks before it asks, so an overview already closed gets no Set. The reply to Set is not
    // examined; the next round reads the property again and repeats the request if needed.
    for (const auto until = Clock::now() + 20s; Clock::now() < until; QThread::msleep(50)) {
        if (overviewIs(false))
            return true;
        bus.call(set);
    }
    return false;
}

} // namespace

// The processes are stopped before the members are destroyed, so the temporary folder outlives the
// programs that use it.
GnomeSession::~GnomeSession() {
    stop();
}

std::optional<QString> GnomeSession::start() {
    for (const char* program : {shellPath, portalPath, python}) {
        if (!QFileInfo::exists(QString::fromLatin1(program)))
            return QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(QString::fromLatin1(program));
    }
    if (!m_root.isValid())
        return QStringLiteral("no temporary folder");
    const QString run = m_root.filePath(QStringLiteral("run"));
    const QString home = m_root.filePath(QStringLiteral("home"));
    const QString systemFolder = m_root.filePath(QStringLiteral("system"));
    for (const QString& folder : {run, home, systemFolder})
        QDir().mkpath(folder);
    // Access for the owner alone, as the XDG rules require of a runtime folder.
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // What the buses, the shell and every program after them find: set before the buses start, so that what the
    // session bus starts on demand has it too.
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    // Settings live in the session's HOME. Animations off: the shell's startup overview is a frame-driven animation
    // that several software-rendered shells at once take long enough to draw that it is not closed in time.
    const QString settings = home + QStringLiteral("/.config/glib-2.0/settings");
    if (!QDir().mkpath(settings) ||
        !writeFile(settings + QStringLiteral("/keyfile"),
                   "[org/gnome/desktop/interface]\nenable-animations=false\n"))
        return QStringLiteral("could not write the session's settings");
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    // Inherited values would lead programs to the desktop the tests were launched from, or to
    // settings outside the new HOME. DISPLAY and XAUTHORITY are set again once the shell has its X
    // display.
    for (const char* name : {"DISPLAY", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME", "XDG_STATE_HOME", "XAUTHORITY", "QT_QPA_PLATFORM", "GDK_BACKEND"})
        qunsetenv(name);

    // The session bus starts the services the system installs (the portals, the accessibility bus); the system one
    // only answers that nothing is there.
    auto system = BusDaemon::start(m_root.filePath(QStringLiteral("system.conf")),
                                   busConfiguration(systemFolder, TestBusType::system, false));
    if (!system)
        return QStringLiteral("the system bus of the tests did not start");
    // The order of the list matters: system bus, session bus, shell. waitUntilReady takes the last
    // entry for the shell, and stop goes through the list backwards.
    m_processes.push_back(std::move(system->process));
    // Set before the session bus starts, so that the services it launches inherit this address.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", system->address);

    auto session = BusDaemon::start(m_root.filePath(QStringLiteral("session.conf")),
                                    busConfiguration(run, TestBusType::session, true));
    if (!session)
        return QStringLiteral("the session bus of the tests did not start");
    m_processes.push_back(std::move(session->process));
    qputenv("DBUS_SESSION_BUS_ADDRESS", session->address);

    const QByteArray log = QFile::encodeName(m_root.filePath(QStringLiteral("shell.log")));
    // waitUntilReady searches this log for the X display, so both output streams of the shell go
    // into it.
    const int logFd = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ChildProcess::Launch shell;
    shell.executable = QString::fromLatin1(shellPath);
    // Two monitors of different sizes, so a window's size tells which one it fills.
    shell.arguments = {QStringLiteral("--headless"), QStringLiteral("--virtual-monitor"), QStringLiteral("1280x720"),
                       QStringLiteral("--virtual-monitor"), QStringLiteral("1024x768"), QStringLiteral("--wayland")};
    shell.outputFd = logFd;
    shell.errorFd = logFd;
    shell.ownProcessGroup = true;
    auto started = ChildProcess::start(shell);
    // The shell writes through its own copy of the descriptor; this one is closed whether or not
    // the start succeeded.
    if (logFd >= 0)
        ::close(logFd);
    if (!std::holds_alternative<ChildProcess>(started))
        return QStringLiteral("gnome-shell did not start");
    m_processes.push_back(std::move(std::get<ChildProcess>(started)));
    return std::nullopt;
}

std::optional<QString> GnomeSession::waitUntilReady() {
    // Two buses and the shell make three; fewer means start was not called or gave up early. The
    // check also ensures that back() below is the shell.
    if (m_processes.size() < 3)
        return QStringLiteral("not started");
    // Qt connects on first use and keeps that connection, so the bus address from start must
    // already be in the environment.
    auto bus = QDBusConnection::sessionBus();
    const QString log = m_root.filePath(QStringLiteral("shell.log"));
    // The group keeps the colon: from "Using public X11 display :1" it captures ":1", which serves
    // as DISPLAY unchanged.
    const QRegularExpression x11(QStringLiteral("Using public X11 display (:\\d+)"));
    QString display;
    for (const auto until = Clock::now() + 60s; Clock::now() < until; QThread::msleep(50)) {
        // A shell that has ended cannot become ready, so this reports at once instead of using up
        // the 60 seconds.
        if (m_processes.back().peek() != ChildProcess::Peek::running)
            return QStringLiteral("gnome-shell ended: see %1").arg(log);
        QFile file(log);
        if (display.isEmpty() && file.open(QIODevice::ReadOnly)) {
            if (const auto match = x11.match(QString::fromUtf8(file.readAll())); match.hasMatch())
                display = match.captured(1);
        }
        // The connection is tested before interface() is used, which is null on a bus that is not
        // connected.
        if (!display.isEmpty() && bus.isConnected() &&
            bus.interface()->isServiceRegistered(QStringLiteral("org.gnome.Shell")) &&
            bus.interface()->isServiceRegistered(QStringLiteral("org.gnome.Mutter.RemoteDesktop")))
            break;
    }
    if (display.isEmpty() || !bus.interface()->isServiceRegistered(QStringLiteral("org.gnome.Shell")))
        return QStringLiteral("gnome-shell did not come up: see %1").arg(log);
    qputenv("DISPLAY", display.toUtf8());
    // Xwayland lets in the clients that hold the cookie the shell wrote beside its sockets.
    const auto cookies = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                             .entryList({QStringLiteral(".mutter-Xwaylandauth.*")}, QDir::Files | QDir::Hidden);
    // The file name starts with a dot, hence QDir::Hidden in the search above.
    if (cookies.isEmpty())
        return QStringLiteral("the shell wrote no X authority file");
    const QString authority = qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + cookies.constFirst();
    qputenv("XAUTHORITY", authority.toUtf8());
    // The shell opens on its overview, where no window is active; a user leaves it before working.
    if (!closeStartupOverview(bus))
        return QStringLiteral("the shell's overview did not close");
    // Qt can put this map type into a message only after it is registered.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    // The session bus was started before the display was known, and qputenv changes this process
    // alone. Services the bus starts from here on get both values through this call.
    auto update = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                 QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus"),
                                                 QStringLiteral("UpdateActivationEnvironment"));
    update.setArguments({QVariant::fromValue(
        QMap<QString, QString>{{QStringLiteral("DISPLAY"), display}, {QStringLiteral("XAUTHORITY"), authority}})});
    if (bus.call(update).type() != QDBusMessage::ReplyMessage)
        return QStringLiteral("the session bus did not take the X display");
    return std::nullopt;
}

void GnomeSession::stop() {
    // The shell's group holds Xwayland; the session bus's group what it started (portals, accessibility bus).
    for (auto child = m_processes.rbegin(); child != m_processes.rend(); ++child)
        stopProcessGroup(*child);
    // Emptying the list makes a second call do nothing.
    m_processes.clear();
}

bool GnomeSession::turnOnAccessibility() {
    auto enable = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                 QStringLiteral("org.freedesktop.DBus.Properties"),
                                                 QStringLiteral("Set"));
    // Set expects the value as a variant, so the plain bool is wrapped in a QDBusVariant.
    enable.setArguments(
        {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true))});
    // The call blocks until answered; an error reply or a timeout gives false.
    return QDBusConnection::sessionBus().call(enable).type() == QDBusMessage::ReplyMessage;
}
