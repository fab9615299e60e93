#include "Shell/SingleInstance.hpp"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QByteArray reopenMessage = QByteArrayLiteral("reopen\n");
constexpr int connectTimeout = 500;
constexpr unsigned long retryInterval = 50;

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::defaultFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

QString SingleInstance::socketPath() const {
    return m_folder + QStringLiteral("/quorvel.socket");
}

SingleInstance::Start SingleInstance::start(std::chrono::milliseconds wait) {
    const QDeadlineTimer deadline(wait);
    for (;;) {
        if (claim()) {
            listen();
            return Start::first;
        }
        if (sendReopen())
            return Start::forwarded;
        if (deadline.hasExpired())
            return Start::unanswered;
        QThread::msleep(retryInterval);
    }
}

bool SingleInstance::claim() {
    if (m_lock >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/quorvel.lock"));
    // Close-on-exec: a program Quorvel starts must not hold the lock on after Quorvel has ended.
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        // Without a lock nothing can be decided; run rather than refuse to start.
        qWarning().noquote() << "Quorvel could not open its instance lock" << QFile::decodeName(path) << ":"
                             << qt_error_string(errno);
        return true;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return false;
    }
    m_lock = descriptor;
    return true;
}

bool SingleInstance::listen() {
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    }
    // The lock is ours, so a socket already there was left by an instance that has ended.
    QLocalServer::removeServer(socketPath());
    if (m_server->listen(socketPath()))
        return true;
    qWarning().noquote() << "Quorvel could not listen on" << socketPath() << ":" << m_server->errorString();
    return false;
}

bool SingleInstance::sendReopen() const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(connectTimeout))
        return false;
    socket.write(reopenMessage);
    const bool sent = socket.waitForBytesWritten(connectTimeout);
    socket.disconnectFromServer();
    return sent;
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
