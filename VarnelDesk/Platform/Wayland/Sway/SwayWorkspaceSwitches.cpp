/*
 * Turns the workspace events sway sends down a subscription socket into switched() posts. The
 * constructor connects and subscribes, then makes the socket non-blocking and watches it; the
 * notifier calls takeMessages(), which drains the socket into m_pending and parses whole messages
 * out of it. Once closed, the socket is not reopened.
 */
#include "Platform/Wayland/Sway/SwayWorkspaceSwitches.hpp"

#include "Platform/Wayland/Sway/SwayIpc.hpp"

#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

SwayWorkspaceSwitches::SwayWorkspaceSwitches(const QByteArray& socketPath) : m_fd(SwayIpc::connectTo(socketPath)) {
    if (m_fd < 0)
        return;
    const QByteArray subscription = SwayIpc::message(SwayIpc::subscribe, QByteArrayLiteral(R"(["workspace"])"));
    // A few bytes into a new socket's empty buffer: sent whole at once.
    if (::send(m_fd, subscription.constData(), std::size_t(subscription.size()), MSG_NOSIGNAL) != subscription.size() ||
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK) != 0) {
        close();
        return;
    }
    // takeMessages() reads until the socket would block, so it needs O_NONBLOCK set before the
    // first activation.
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { takeMessages(); });
}

SwayWorkspaceSwitches::~SwayWorkspaceSwitches() {
    // Deleted outright here, so close() finds no notifier and needs no event loop for
    // deleteLater().
    m_notifier.reset();
    close();
}

void SwayWorkspaceSwitches::close() {
    // The notifier stops watching before the descriptor closes; called from inside its own signal, it is deleted
    // once that returns.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->disconnect();
        m_notifier.release()->deleteLater();
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void SwayWorkspaceSwitches::takeMessages() {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            m_pending.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Reached on end of stream or any other error; what already arrived is still parsed below.
        close(); // sway went
        break;
    }
    int focused = 0;
    qsizetype taken = 0;
    // Only whole messages are consumed: after two of 50 and 60 bytes and 20 bytes of an unfinished
    // third, taken is 110 and the 20 wait in m_pending.
    while (std::size_t(m_pending.size() - taken) >= SwayIpc::headerLength) {
        const auto header = SwayIpc::header(m_pending.constData() + taken);
        if (!header) {
            close(); // out of step with sway: nothing after this can be read
            break;
        }
        const qsizetype end = taken + qsizetype(SwayIpc::headerLength) + qsizetype(header->payloadLength);
        if (m_pending.size() < end)
            break;
        if (header->type == SwayIpc::workspaceEvent) {
            const auto event = QJsonDocument::fromJson(
                m_pending.sliced(taken + qsizetype(SwayIpc::headerLength), qsizetype(header->payloadLength)));
            // Workspace events with another change are consumed uncounted.
            if (event.object().value(QLatin1String("change")).toString() == QLatin1String("focus"))
                ++focused;
        }
        taken = end;
    }
    m_pending.remove(0, taken);
    for (int i = 0; i < focused; ++i)
        switched().post();
}
