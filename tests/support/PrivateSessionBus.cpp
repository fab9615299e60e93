#include "support/PrivateSessionBus.hpp"

#include "support/SessionBusConfiguration.hpp"

#include <QFile>
#include <QUuid>

PrivateSessionBus::PrivateSessionBus()
    : m_connectionName(QStringLiteral("test-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_connection(m_connectionName) {
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(sessionBusConfiguration(m_folder.path()));
    file.close();
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (!m_address.isEmpty())
        m_connection = QDBusConnection::connectToBus(m_address, m_connectionName);
}

PrivateSessionBus::~PrivateSessionBus() {
    QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
}
