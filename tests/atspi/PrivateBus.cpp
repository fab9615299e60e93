#include "atspi/PrivateBus.hpp"

#include "support/BusDaemon.hpp"
#include "support/SessionBusConfiguration.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QFileInfo>
#include <QThread>

#include <chrono>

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
    auto session = BusDaemon::start(m_root.filePath(QStringLiteral("session.conf")),
                                    sessionBusConfiguration(m_root.path()));
    if (!session)
        return QStringLiteral("dbus-daemon did not start (scripts/setup installs it)");
    const QByteArray address = session->address;
    m_session.emplace(std::move(session->process));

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
    stopProcessGroup(*child);
    child.reset();
}

void PrivateBus::stop() {
    // The launcher's group holds the accessibility bus and its registry.
    stopGroup(m_launcher);
    stopGroup(m_session);
}
