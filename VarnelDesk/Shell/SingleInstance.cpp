#include "Shell/SingleInstance.hpp"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

const QByteArray reopenMessage = QByteArrayLiteral("reopen\n");
constexpr int connectTimeout = 500;

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultSocketPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/quorvel.socket");
}

bool SingleInstance::forwardToRunning() {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectTimeout))
        return false;
    socket.write(reopenMessage);
    const bool sent = socket.waitForBytesWritten(connectTimeout);
    socket.disconnectFromServer();
    return sent;
}

bool SingleInstance::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    if (m_server->listen(m_socketPath))
        return true;
    // A socket left by an instance that ended without closing it: nobody answers there.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError && !forwardToRunning()) {
        QLocalServer::removeServer(m_socketPath);
        return m_server->listen(m_socketPath);
    }
    return false;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            // Only the one request is understood; anything else is dropped with the connection.
            if (client->bytesAvailable() < reopenMessage.size())
                return;
            const QByteArray message = client->read(reopenMessage.size());
            client->disconnectFromServer();
            if (message == reopenMessage)
                emit reopenRequested();
        });
    }
}
