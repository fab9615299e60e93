#include "Engine/UDPReceiver.hpp"

#include "Platform/SerialQueue.hpp"
#include "VarnelCore/Mappings.hpp"

#include <QDateTime>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString reason(int error) {
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

// Opens the bound, non-blocking socket, or throws with the step that failed; closes it again on failure.
int openSocket(quint16 port) {
    const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (descriptor < 0)
        throw InvalidSettings(QStringLiteral("Create UDP socket: %1.").arg(reason(errno)));
    const auto fail = [descriptor](const QString& step) {
        const int error = errno;
        ::close(descriptor);
        throw InvalidSettings(QStringLiteral("%1: %2.").arg(step, reason(error)));
    };
    if (::fcntl(descriptor, F_SETFD, FD_CLOEXEC) < 0)
        fail(QStringLiteral("Configure UDP socket"));
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0)
        fail(QStringLiteral("Configure UDP socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
        fail(QStringLiteral("Bind 127.0.0.1:%1").arg(port));
    return descriptor;
}

quint16 boundPort(int descriptor, quint16 requested) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) < 0)
        return requested;
    return ntohs(address.sin_port);
}

} // namespace

// The read source with its packet handler. The receiver queue alone reads the socket, fills the buffer, keeps
// the drop count and finally closes the descriptor, so none of that needs a lock.
struct UDPReceiver::Source {
    Source(int descriptor, std::shared_ptr<Events> events)
        : descriptor(descriptor), events(std::move(events)), buffer(std::make_unique<char[]>(bufferSize)) {}

    const int descriptor;
    const std::shared_ptr<Events> events;
    const std::unique_ptr<char[]> buffer; // zero-filled, reused for every datagram
    qint64 dropped = 0;
    QSocketNotifier* notifier = nullptr;
    bool closed = false;
    std::atomic<bool> cancelRequested{false};

    // On the receiver queue.
    void activate() {
        if (closed)
            return;
        notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, queue().context());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { readable(); });
    }

    // On the receiver queue: at most 16 reads, so one burst cannot hold the queue; the notifier fires again for
    // whatever is left.
    void readable() {
        for (int attempt = 0; attempt < readsPerWakeUp; ++attempt) {
            if (cancelRequested.load(std::memory_order_relaxed))
                return;
            const ssize_t size = ::recv(descriptor, buffer.get(), bufferSize, 0);
            if (size < 0) {
                const int error = errno;
                if (error == EINTR)
                    continue;
                if (error == EAGAIN || error == EWOULDBLOCK)
                    return;
                events->yield(Failed{QStringLiteral("Receive UDP: %1.").arg(reason(error))});
                close();
                return;
            }
            // Decoded where it lies: the messages own their texts, so the buffer is free again afterwards.
            const auto datagram = QByteArray::fromRawData(buffer.get(), static_cast<qsizetype>(size));
            // Without exceptions: a flood of refused datagrams must not cost an unwinding each.
            auto decoded = OSC::decode(datagram, QDateTime::currentDateTimeUtc());
            Event event = std::holds_alternative<OSCError>(decoded)
                              ? Event(Rejected{std::get<OSCError>(decoded).message(), dropped})
                              : Event(Messages{std::get<QList<OSCMessage>>(std::move(decoded)), dropped});
            switch (events->yield(std::move(event))) {
            case Events::YieldResult::enqueued:
                dropped = 0; // delivered with this event
                break;
            case Events::YieldResult::dropped:
                if (dropped < std::numeric_limits<qint64>::max())
                    ++dropped;
                break;
            case Events::YieldResult::terminated:
                return;
            }
        }
    }

    // On the receiver queue, after the last read: the notifier stops watching before the descriptor closes.
    void close() {
        if (closed)
            return;
        closed = true;
        cancelRequested = true;
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater(); // may be inside its own signal
            notifier = nullptr;
        }
        ::close(descriptor);
        events->finish();
    }
};

UDPReceiver::UDPReceiver(quint16 port) {
    const int descriptor = openSocket(port);
    m_port = boundPort(descriptor, port);
    m_events = std::make_shared<Events>(streamCapacity);
    m_source = std::make_shared<Source>(descriptor, m_events);
    queue().post([source = m_source] { source->activate(); });
}

UDPReceiver::~UDPReceiver() {
    cancel();
}

void UDPReceiver::cancel() {
    if (m_source->cancelRequested.exchange(true))
        return;
    queue().post([source = m_source] { source->close(); });
}

SerialQueue& UDPReceiver::queue() {
    return SerialQueue::named(QStringLiteral("varnel.desk.udp"), SerialQueue::Priority::userInitiated);
}
