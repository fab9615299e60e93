/*
 * Starts a KWin of the test run's own, without a screen, and lets the test process and its
 * children join it. The constructor lays out a private folder tree, the desktop entries KWin reads
 * at startup and the programs they name, then starts KWin and waits until it is on the bus and has
 * reported Xwayland's display. Any step that fails leaves a reason in `m_failure` and ends the
 * constructor, so callers check that before they use enter(), clientEnvironment() or runScript().
 */
#include "wayland/KWinSession.hpp"
#include "wayland/SharedSessions.hpp"
#include "wayland/SwaySession.hpp"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr char socketName[] = "wayland-quorvel-kwin";

} // namespace

KWinSession::KWinSession() {
    // Never the user's own bus: KWin takes names there.
    if (const auto& failure = SharedSessions::busFailure()) {
        m_failure = QStringLiteral("no session bus of the run's own: ") + *failure;
        return;
    }
    auto bus = QDBusConnection::sessionBus();
    const QString kwin = QStringLiteral("/usr/bin/kwin_wayland");
    if (!QFileInfo::exists(kwin)) {
        m_failure = QStringLiteral("kwin_wayland is not installed");
        return;
    }
    m_runtime = m_root.filePath(QStringLiteral("runtime"));
    for (const char* folder : {"runtime", "home", "client-home", "share/applications", "cache"})
        QDir().mkpath(m_root.filePath(QString::fromLatin1(folder)));
    // The XDG rules for a runtime folder ask that its owner alone has access.
    QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The installed program carries a file capability that a container's bounding set may not allow; a copy runs the
    // same KWin without it.
    const QString program = m_root.filePath(QStringLiteral("kwin_wayland"));
    if (!QFile::copy(kwin, program)) {
        m_failure = QStringLiteral("cannot copy kwin_wayland");
        return;
    }
    // KWin offers the fake input protocol to a client whose desktop entry asks for it, and finds
    // the entry by the program's path. Exec therefore names this very test program, and the entry
    // has to exist before KWin starts.
    QFile entry(m_root.filePath(QStringLiteral("share/applications/org.quorvel.WaylandTests.desktop")));
    if (!entry.open(QIODevice::WriteOnly) ||
        entry.write("[Desktop Entry]\nType=Application\nName=Wayland Tests\nExec=" +
                    QFile::encodeName(QCoreApplication::applicationFilePath()) +
                    "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n") < 0) {
        m_failure = QStringLiteral("cannot write the test's desktop entry");
        return;
    }
    // Flushes the entry to disk; QFile buffers what is written, and KWin would otherwise read an
    // incomplete file.
    entry.close();
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    install.setStandardOutputFile(QProcess::nullDevice());
    install.start(QStringLiteral(QUORVEL_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(QUORVEL_BUILD_DIR), QStringLiteral("--prefix"),
                   m_root.filePath(QStringLiteral("installed")), QStringLiteral("--component"),
                   QStringLiteral("desktop-entry")});
    // waitForFinished() also answers true for a program that crashed or reported an error, so the
    // exit status and code are checked as well.
    if (!install.waitForFinished(60000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0) {
        m_failure = QStringLiteral("cannot install Quorvel's desktop entry from the build");
        return;
    }
    // This test program stands in for Quorvel, there and outside the prefix. KWin reads the entries as it starts and
    // passes over one whose program is not there then (TryExec, on the PATH).
    for (const QString& stand : {installedProgram(), elsewhere()}) {
        if (!QDir().mkpath(QFileInfo(stand).path()) || !QFile::copy(QCoreApplication::applicationFilePath(), stand)) {
            m_failure = QStringLiteral("cannot place a program at ") + stand;
            return;
        }
    }
    const QString displayFile = m_root.filePath(QStringLiteral("home/display"));

    // Built from nothing instead of copied, so that the DISPLAY or WAYLAND_DISPLAY of the user's
    // session does not reach KWin.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"),
                       QFileInfo(installedProgram()).path() + u':' + qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), m_root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), m_root.filePath(QStringLiteral("share")) + u':' +
                                                            m_root.filePath(QStringLiteral("installed/share")) +
                                                            QStringLiteral(":/usr/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    // Selects KWin's software painter, which needs no graphics card.
    environment.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("Q"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    m_kwin.setProcessEnvironment(environment);
    m_kwin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Ends with the test program even when that is killed.
    m_kwin.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_kwin.setStandardOutputFile(QProcess::nullDevice());
    // What KWin starts once it is up learns Xwayland's display from it.
    const QString report = QStringLiteral("echo \"$DISPLAY\" > \"%1.tmp\"; echo \"$XAUTHORITY\" >> \"%1.tmp\"; "
                                          "mv \"%1.tmp\" \"%1\"")
                               .arg(displayFile);
    m_kwin.start(program,
                 {QStringLiteral("--virtual"), QStringLiteral("--no-lockscreen"),
                  QStringLiteral("--no-global-shortcuts"), QStringLiteral("--socket"), QString::fromLatin1(socketName),
                  QStringLiteral("--xwayland"), QStringLiteral("--width"), QStringLiteral("1280"),
                  QStringLiteral("--height"), QStringLiteral("720"), QStringLiteral("--output-count"),
                  QStringLiteral("2"), QStringLiteral("sh -c '%1'").arg(report)});
    if (!m_kwin.waitForStarted()) {
        m_failure = QStringLiteral("KWin did not start: ") + m_kwin.errorString();
        return;
    }
    auto* busInterface = bus.interface();
    // Also stops when KWin has exited, so that a failed start does not take the full 30 seconds.
    // The result is not used: the check below tells the two endings apart.
    eventually(
        [&] {
            return m_kwin.state() != QProcess::Running ||
                   (QFileInfo::exists(displayFile) &&
                    busInterface->isServiceRegistered(QStringLiteral("org.kde.KWin")).value());
        },
        30s);
    if (m_kwin.state() != QProcess::Running || !QFileInfo::exists(displayFile)) {
        m_failure = QStringLiteral("KWin did not come up");
        return;
    }
    readXwaylandFile(displayFile, m_x11Display, m_xauthority);
}

// KWin gets five seconds to end by itself before it is killed. This happens before the members are
// destroyed, so a temporary folder that is still in use is not taken away. After an early failure
// it never ran and there is nothing to stop.
KWinSession::~KWinSession() {
    if (m_kwin.state() != QProcess::NotRunning) {
        m_kwin.terminate();
        if (!m_kwin.waitForFinished(5000)) {
            m_kwin.kill();
            m_kwin.waitForFinished();
        }
    }
}

// Xwayland's display and authority are handed over in both cases; `xwayland` decides what the
// client gets to see.
QProcessEnvironment KWinSession::clientEnvironment(bool xwayland) const {
    return compositorClientEnvironment({m_root.filePath(QStringLiteral("client-home")), m_runtime,
                                        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                        QString::fromLatin1(socketName), m_x11Display, m_xauthority},
                                       xwayland);
}

// Changes this process's own environment, and does not put it back. SWAYSOCK goes, so that a sway
// session entered earlier is not taken for the current compositor.
void KWinSession::enter() const {
    qputenv("WAYLAND_DISPLAY", socketName);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
    qunsetenv("SWAYSOCK");
}

bool KWinSession::runScript(const QByteArray& source) {
    // The counter gives each script a name and a file of its own, such as quorvel-test-1, so a
    // later one does not meet an earlier one's name in KWin.
    const QString plugin = QStringLiteral("quorvel-test-%1").arg(++m_scripts);
    QFile file(m_root.filePath(plugin + QStringLiteral(".js")));
    if (!file.open(QIODevice::WriteOnly) || file.write(source) != source.size())
        return false;
    file.close();
    const QString kwin = QStringLiteral("org.kde.KWin");
    QDBusInterface scripting(kwin, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"));
    const QDBusReply<int> id = scripting.call(QStringLiteral("loadScript"), file.fileName(), plugin);
    // A negative number is KWin's way of refusing the script, in a reply that is otherwise valid.
    if (!id.isValid() || id.value() < 0)
        return false;
    bool ran = false;
    // The loaded script may be at either path: number 3 is tried as /3, then as
    // /Scripting/Script3. Once a call has been answered, `ran` keeps the script from being started
    // twice.
    for (const QString& path : {QStringLiteral("/%1"), QStringLiteral("/Scripting/Script%1")}) {
        QDBusInterface script(kwin, path.arg(id.value()), QStringLiteral("org.kde.kwin.Script"));
        if (!ran && script.call(QStringLiteral("run")).type() == QDBusMessage::ReplyMessage)
            ran = true;
    }
    // Unloaded whether it ran or not, since the same KWin serves the tests that follow.
    scripting.call(QStringLiteral("unloadScript"), plugin);
    return ran;
}
