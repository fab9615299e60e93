#include "atspi/PrivateBus.hpp"

#include "support/SessionBusConfiguration.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <csignal>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

} // namespace

PrivateBus::~PrivateBus() {
    stop();
}

std::optional<QString> PrivateBus::start() {
    if (!QFileInfo::exists(QString::fromLatin1(launcherPath)))
        return QStringLiteral("at-spi2-core is not installed (scripts/setup installs it)");
    if (!m_root.isValid())
        return QStringLiteral("no temporary folder");
    const QString configPath = m_root.filePath(QStringLiteral("session.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(sessionBusConfiguration(m_root.path())) < 0)
        return QStringLiteral("could not write the bus configuration");
    config.close();

    auto pipe = OutputPipe::open(4096);
    if (!std::holds_alternative<OutputPipe>(pipe))
        return QStringLiteral("no pipe");
    auto& output = std::get<OutputPipe>(pipe);
    ChildProcess::Launch daemon;
    daemon.executable = QStringLiteral("/usr/bin/dbus-daemon");
    daemon.arguments = {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")};
    daemon.outputFd = output.writeEnd();
    daemon.ownProcessGroup = true;
    auto session = ChildProcess::start(daemon);
    output.closeWriteEnd();
    if (!std::holds_alternative<ChildProcess>(session))
        return QStringLiteral("dbus-daemon did not start (scripts/setup installs it)");
    m_session.emplace(std::move(std::get<ChildProcess>(session)));
    const auto until = Clock::now() + 20s;
    while (!output.kept().contains('\n') && !output.isFinished() && Clock::now() < until) {
        m_session->waitForExit(Clock::now() + 20ms, &output);
    }
    const QByteArray address = output.kept().trimmed();
    if (address.isEmpty())
        return QStringLiteral("dbus-daemon gave no address");

    // Everything started from here on (the launcher, the applications under test, this process's own connections)
    // finds these buses and keeps its state in the temporary folder.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_RUNTIME_DIR", m_root.path().toUtf8());
    qputenv("GSETTINGS_BACKEND", "memory");
    qunsetenv("AT_SPI_BUS_ADDRESS");
    qunsetenv("NO_AT_BRIDGE");

    ChildProcess::Launch bus;
    bus.executable = QString::fromLatin1(launcherPath);
    bus.arguments = {QStringLiteral("--launch-immediately")};
    bus.ownProcessGroup = true;
    auto launcher = ChildProcess::start(bus);
    if (!std::holds_alternative<ChildProcess>(launcher))
        return QStringLiteral("at-spi-bus-launcher did not start");
    m_launcher.emplace(std::move(std::get<ChildProcess>(launcher)));
    return std::nullopt;
}

std::optional<QString> PrivateBus::waitUntilReady() {
    if (!isRunning())
        return QStringLiteral("not started");
    // Up once the launcher owns its name on the session bus.
    auto bus = QDBusConnection::sessionBus();
    for (const auto until = Clock::now() + 20s; Clock::now() < until; QThread::msleep(20)) {
        if (bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")))
            return std::nullopt;
    }
    return QStringLiteral("at-spi-bus-launcher did not take its name");
}

QDBusMessage PrivateBus::setAccessibilityEnabled(bool enabled) {
    auto set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set.setArguments(
        {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(enabled))});
    return QDBusConnection::sessionBus().call(set);
}

void PrivateBus::stopGroup(std::optional<ChildProcess>& child) {
    if (!child)
        return;
    child->signalGroup(SIGTERM);
    if (!child->waitForExit(Clock::now() + 5s))
        child->signalGroup(SIGKILL);
    child->waitForExit(Clock::now() + 5s);
    child->reap();
    child.reset();
}

void PrivateBus::stop() {
    // The launcher's group holds the accessibility bus and its registry.
    stopGroup(m_launcher);
    stopGroup(m_session);
}
