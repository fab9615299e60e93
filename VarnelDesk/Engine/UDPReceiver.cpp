#include "Engine/UDPReceiver.hpp"

#include "Runtime/QueueNames.hpp"
#include "Runtime/SerialQueue.hpp"
#include "VarnelCore/Mappings.hpp"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString reason(int error) {
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

// After binding: a receive buffer of up to 4 MiB (the system caps the request at its own limit), so a burst waits
// in the kernel rather than being lost there, and the kernel's running drop count with every datagram. Neither
// is needed to receive, so a system that refuses them still gets a working receiver.
void widenReceiveQueue(int descriptor) {
    const int bytes = UDPReceiver::requestedReceiveBuffer;
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    const int on = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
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
    widenReceiveQueue(descriptor);
    return descriptor;
}

// The socket's running count of datagrams the kernel dropped, read without a datagram.
std::optional<quint32> kernelDrops(int descriptor) {
    quint32 meminfo[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof meminfo;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_MEMINFO, meminfo, &length) < 0 ||
        length < (SK_MEMINFO_DROPS + 1) * sizeof(quint32))
        return std::nullopt;
    return meminfo[SK_MEMINFO_DROPS];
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
struct UDPReceiver::Source : std::enable_shared_from_this<Source> {
    Source(int descriptor, std::shared_ptr<Events> events)
        : descriptor(descriptor), events(std::move(events)), buffer(std::make_unique<char[]>(bufferSize)) {}

    const int descriptor;
    const std::shared_ptr<Events> events;
    const std::unique_ptr<char[]> buffer; // zero-filled, reused for every datagram
    // Datagrams lost since the last event that got through: events the full stream refused and datagrams the
    // kernel dropped before they could be read.
    qint64 dropped = 0;
    // The kernel's running drop count as last seen; it wraps at 32 bits.
    std::optional<quint32> kernelDropsSeen;
    QSocketNotifier* notifier = nullptr;
    bool closed = false;
    std::atomic<bool> cancelRequested{false};

    // On the receiver queue.
    void activate() {
        if (closed)
            return;
        kernelDropsSeen = kernelDrops(descriptor);
        notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, queue().context());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { readable(); });
    }

    void addDropped(qint64 count) {
        dropped =
            count > std::numeric_limits<qint64>::max() - dropped ? std::numeric_limits<qint64>::max() : dropped + count;
    }

    // Takes the kernel's running count into `dropped`. Only a count ahead of the last one seen is news: one read
    // without a datagram can be ahead of the next datagram's.
    void countKernelDrops(quint32 total) {
        if (!kernelDropsSeen) {
            kernelDropsSeen = total;
            return;
        }
        const auto ahead = static_cast<qint32>(total - *kernelDropsSeen);
        if (ahead <= 0)
            return;
        kernelDropsSeen = total;
        addDropped(ahead);
    }

    // One datagram into the buffer, with the kernel's drop count that came with it.
    ssize_t receive() {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(quint32))];
        iovec vector{buffer.get(), static_cast<size_t>(bufferSize)};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(descriptor, &header, 0);
        if (size < 0)
            return size;
        for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item)) {
            if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SO_RXQ_OVFL) {
                quint32 total;
                std::memcpy(&total, CMSG_DATA(item), sizeof total);
                countKernelDrops(total);
            }
        }
        return size;
    }

    // On the receiver queue: at most 16 reads, so one burst cannot hold the queue; the notifier fires again for
    // whatever is left.
    void readable() {
        for (int attempt = 0; attempt < readsPerWakeUp; ++attempt) {
            if (cancelRequested.load(std::memory_order_relaxed))
                return;
            const ssize_t size = receive();
            if (size < 0) {
                const int error = errno;
                if (error == EINTR)
                    continue;
                if (error == EAGAIN || error == EWOULDBLOCK) {
                    drained();
                    return;
                }
                events->yield(Failed{QStringLiteral("Receive UDP: %1.").arg(reason(error))});
                close();
                return;
            }
            // Decoded where it lies: the messages own their texts, so the buffer is free again afterwards. The
            // clock is read once, at full precision: a bundle stamped with the sender's present is due.
            const auto datagram = QByteArray::fromRawData(buffer.get(), static_cast<qsizetype>(size));
            // Without exceptions: a flood of refused datagrams must not cost an unwinding each.
            auto decoded = OSC::decode(datagram, std::chrono::system_clock::now());
            Event event = std::holds_alternative<OSCError>(decoded)
                              ? Event(Rejected{std::get<OSCError>(decoded).message(), dropped})
                              : Event(Messages{std::get<QList<OSCMessage>>(std::move(decoded)), dropped});
            switch (events->yield(std::move(event))) {
            case Events::YieldResult::enqueued:
                dropped = 0; // delivered with this event
                break;
            case Events::YieldResult::dropped:
                addDropped(1);
                break;
            case Events::YieldResult::terminated:
                return;
            }
        }
        // All reads used: when they emptied the socket the notifier does not fire again, so look once more.
        if (!cancelRequested.load(std::memory_order_relaxed) &&
            ::recv(descriptor, nullptr, 0, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            drained();
    }

    // On the receiver queue, with nothing left to read: what the kernel dropped behind the last datagram, and any
    // count still undelivered, go out now rather than with a datagram that may never come.
    void drained() {
        if (const auto total = kernelDrops(descriptor))
            countKernelDrops(*total);
        deliverDrops();
    }

    // On the receiver queue: the count alone, in an event with no messages, once the stream has room for it.
    void deliverDrops() {
        if (closed || dropped == 0 || cancelRequested.load(std::memory_order_relaxed))
            return;
        const auto onRoom = [weak = weak_from_this()] {
            queue().post([weak] {
                if (const auto source = weak.lock())
                    source->deliverDrops();
            });
        };
        if (events->offer(Messages{{}, dropped}, onRoom) == Events::YieldResult::enqueued)
            dropped = 0;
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
    return SerialQueue::named(QueueNames::udp, SerialQueue::Priority::interactive);
}
