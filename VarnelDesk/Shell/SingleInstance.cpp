#include "Shell/SingleInstance.hpp"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A request is a line each: "reopen", then what the start's launcher handed it ("DESKTOP_STARTUP_ID=<id>",
// "XDG_ACTIVATION_TOKEN=<token>"), then an empty line. A Quorvel from before the launcher's values were passed on
// reads the first line alone, and its own requests end after it.
const QByteArray reopenLine = QByteArrayLiteral("reopen");
const QByteArray startupIdKey = QByteArrayLiteral("DESKTOP_STARTUP_ID=");
const QByteArray activationTokenKey = QByteArrayLiteral("XDG_ACTIVATION_TOKEN=");
// Room for both values at their longest and a few lines a later version may add.
constexpr qint64 maximumRequest = 4 * LaunchActivation::maximumLength;
constexpr int connectTimeout = 500;
// A start that connects and then stalls is not waited for.
constexpr int requestTimeout = 2000;
constexpr unsigned long retryInterval = 50;

QByteArray requestFor(const LaunchActivation& launch) {
    QByteArray request = reopenLine + '\n';
    if (LaunchActivation::isValid(launch.startupId))
        request += startupIdKey + launch.startupId + '\n';
    if (LaunchActivation::isValid(launch.activationToken))
        request += activationTokenKey + launch.activationToken + '\n';
    return request + '\n';
}

// One forwarded start's request as its lines arrive. Anything but "reopen" first, or more than the request may
// hold, refuses the whole request; a value that is not a launcher's is left out; lines of unknown keys are skipped.
class ReopenRequest {
public:
    bool isOver() const { return m_complete || m_refused; }
    void refuse() { m_refused = true; }
    qint64 size() const { return m_size; }

    // One line, its line end included.
    void take(const QByteArray& line) {
        m_size += line.size();
        if (!line.endsWith('\n') || m_size > maximumRequest)
            return refuse();
        const QByteArrayView text = QByteArrayView(line).chopped(1);
        if (!m_reopen) {
            m_reopen = text == reopenLine;
            m_refused = !m_reopen;
        } else if (text.isEmpty()) {
            m_complete = true;
        } else if (text.startsWith(startupIdKey)) {
            keep(m_launch.startupId, text.sliced(startupIdKey.size()));
        } else if (text.startsWith(activationTokenKey)) {
            keep(m_launch.activationToken, text.sliced(activationTokenKey.size()));
        }
    }

    // The launch to reopen under, once: the request ended or its start hung up after asking.
    std::optional<LaunchActivation> conclude() {
        if (!m_reopen || m_refused || m_concluded)
            return std::nullopt;
        m_concluded = true;
        return m_launch;
    }

private:
    static void keep(QByteArray& field, QByteArrayView value) {
        field = LaunchActivation::isValid(value) ? value.toByteArray() : QByteArray();
    }

    LaunchActivation m_launch;
    qint64 m_size = 0;
    bool m_reopen = false;
    bool m_complete = false;
    bool m_refused = false;
    bool m_concluded = false;
};

// A folder only this user can enter: a directory itself (not a link to one), owned by this user, closed to others.
bool isPrivateFolder(const QString& folder) {
    struct stat info {};
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The peer of a local socket is a process of this same user, as the kernel tells it.
bool isThisUser(const QLocalSocket& socket) {
    struct ucred peer {};
    socklen_t size = sizeof(peer);
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof(peer) && peer.uid == ::geteuid();
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::defaultFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (isPrivateFolder(runtime))
        return runtime;
    // Without a runtime folder of the user's own, a shared one would let another user hold the lock and answer on
    // the socket: a folder of this user's own in the temporary folder instead, made private, or none.
    const QString own = QDir::tempPath() + QStringLiteral("/quorvel-") + QString::number(::geteuid());
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (isPrivateFolder(own))
        return own;
    qWarning().noquote() << "Quorvel has no private runtime folder (" << own
                         << "belongs to another user or is open to others); it runs without checking for another "
                            "Quorvel.";
    return {};
}

QString SingleInstance::socketPath() const {
    return m_folder + QStringLiteral("/quorvel.socket");
}

SingleInstance::Start SingleInstance::start(const LaunchActivation& launch, std::chrono::milliseconds wait) {
    const QDeadlineTimer deadline(wait);
    for (;;) {
        if (claim()) {
            listen();
            return Start::first;
        }
        if (sendReopen(launch))
            return Start::forwarded;
        if (deadline.hasExpired())
            return Start::unanswered;
        QThread::msleep(retryInterval);
    }
}

bool SingleInstance::claim() {
    if (m_lock >= 0 || m_folder.isEmpty())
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
    // A lock file another user made is not this user's instance: its holder must not stop this start.
    if (struct stat info{}; ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        qWarning().noquote() << "Quorvel's instance lock" << QFile::decodeName(path)
                             << "is not this user's file; Quorvel runs without it.";
        ::close(descriptor);
        m_foreignLock = true;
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
    // Without a folder of this user's own, or beside another user's lock, no socket would be private.
    if (m_folder.isEmpty() || m_foreignLock)
        return false;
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

bool SingleInstance::sendReopen(const LaunchActivation& launch) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(connectTimeout))
        return false;
    // Only this user's own instance hears what this start's launcher handed it.
    if (!isThisUser(socket)) {
        qWarning().noquote() << "Quorvel's socket" << socketPath() << "is answered by another user's program.";
        return false;
    }
    socket.write(requestFor(launch));
    const bool sent = socket.waitForBytesWritten(connectTimeout);
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        if (!isThisUser(*client)) {
            client->abort();
            client->deleteLater();
            continue;
        }
        auto request = std::make_shared<ReopenRequest>();
        const auto read = [client, request] {
            while (!request->isOver() && client->canReadLine())
                request->take(client->readLine(maximumRequest + 1));
            if (!request->isOver() && request->size() + client->bytesAvailable() > maximumRequest)
                request->refuse();
            if (request->isOver())
                client->disconnectFromServer();
        };
        connect(client, &QLocalSocket::readyRead, this, read);
        connect(client, &QLocalSocket::disconnected, this, [this, client, request] {
            client->deleteLater();
            if (const auto launch = request->conclude())
                emit reopenRequested(*launch);
        });
        QTimer::singleShot(requestTimeout, client, [client] { client->disconnectFromServer(); });
        read();
    }
}
