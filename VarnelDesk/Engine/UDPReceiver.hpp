#pragma once

#include "Runtime/BoundedStream.hpp"
#include "VarnelCore/OSC.hpp"

#include <QList>
#include <QString>

#include <memory>
#include <variant>

class SerialQueue;

// The only input of cues: one UDP socket bound to 127.0.0.1 at the configured port. Datagrams are read and
// decoded on the serial queue "varnel.desk.udp" and handed to the main thread through one event stream that keeps
// the oldest 32 events; what does not fit is counted and the count rides on the next event that gets through. The
// kernel's own drops (a full socket buffer) are counted with them, and a count left when the socket has been read
// dry is delivered alone, in an event with no messages, as soon as the stream has room: every datagram sent is
// delivered, refused or counted.
class UDPReceiver {
public:
    // One datagram decoded (the list may be empty), or only a count (no messages). `dropped`: datagrams lost to a
    // full stream or dropped by the kernel since the last event that got through.
    struct Messages {
        QList<OSCMessage> messages;
        qint64 dropped = 0;
        bool operator==(const Messages&) const = default;
    };
    // One datagram refused by the decoder; `text` is the decoder's description, e.g. "Malformed OSC packet".
    struct Rejected {
        QString text;
        qint64 dropped = 0;
        bool operator==(const Rejected&) const = default;
    };
    // Reading from the socket failed ("Receive UDP: <reason>."); the receiver is closing.
    struct Failed {
        QString text;
        bool operator==(const Failed&) const = default;
    };
    using Event = std::variant<Messages, Rejected, Failed>;
    using Events = BoundedStream<Event>;

    static constexpr qsizetype bufferSize = 65507; // the largest UDP payload over IPv4
    static constexpr int readsPerWakeUp = 16;
    static constexpr std::size_t streamCapacity = 32;
    // The socket's receive buffer asked for; the system grants up to its own limit.
    static constexpr int requestedReceiveBuffer = 4 * 1024 * 1024;

    // Opens, configures and binds the socket and starts reading. Throws InvalidSettings with one of
    // "Create UDP socket: <reason>.", "Configure UDP socket: <reason>." or "Bind 127.0.0.1:<port>: <reason>.";
    // nothing stays open after a throw. Port 0 lets the system choose (see port()).
    explicit UDPReceiver(quint16 port);
    // Cancels the read source: the socket closes and the stream ends after what it holds.
    ~UDPReceiver();

    UDPReceiver(const UDPReceiver&) = delete;
    UDPReceiver& operator=(const UDPReceiver&) = delete;

    // The consumer side, iterated on the main thread; it ends once the read source is cancelled. Keep the
    // pointer while awaiting: the stream outlives the receiver until its last event has been taken.
    std::shared_ptr<Events> events() const { return m_events; }

    // Stops reading (any thread): no read follows, the socket is closed on the receiver queue and the stream
    // finishes. Events already in the stream are still delivered. A second call does nothing.
    void cancel();

    // The bound port.
    quint16 port() const { return m_port; }

    // "varnel.desk.udp", user-initiated.
    static SerialQueue& queue();

private:
    struct Source;

    std::shared_ptr<Events> m_events;
    std::shared_ptr<Source> m_source;
    quint16 m_port = 0;
};
