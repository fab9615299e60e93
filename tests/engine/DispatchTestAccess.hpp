#pragma once

#include "Engine/VarnelModel.hpp"

#include "VarnelModelFixture.hpp"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// What the receiver, dispatch and persistence tests reach inside the model.
struct DispatchTestAccess {
    static void setListener(VarnelModel& model, VarnelModel::Listener listener) { model.setListener(listener); }
    static void receive(VarnelModel& model, const UDPReceiver::Event& event) { model.receive(event); }
    static void deliver(VarnelModel& model, QList<OSCMessage> messages, qint64 dropped = 0) {
        model.receive(UDPReceiver::Messages{std::move(messages), dropped});
    }
    static void discardOSCJobs(VarnelModel& model) { model.discardOSCJobs(); }
    static std::shared_ptr<UDPReceiver> receiver(VarnelModel& model) { return model.m_receiver; }
    static void addLocalJob(VarnelModel& model, VarnelModel::LocalJob job) {
        model.m_localJobs.push_back(std::move(job));
    }
    static void addRunningSequence(VarnelModel& model, SequenceMapping sequence, TaskHandle task, bool fromOSC) {
        const auto id = sequence.id;
        model.m_sequencesRunning.insert_or_assign(id, VarnelModel::RunningSequence{std::move(sequence), task, fromOSC});
    }
    static void insertFront(VarnelModel& model, VarnelModel::Job job) { model.m_jobs.push_front(std::move(job)); }
};

// OSC datagrams built by hand.
namespace osc {

inline QByteArray padded(const QByteArray& text) {
    return text + QByteArray(4 - text.size() % 4, '\0');
}
inline QByteArray be32(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 3; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<char>(value & 0xFF);
    return bytes;
}
inline QByteArray message(const QByteArray& address) {
    return padded(address) + padded(",");
}
inline QByteArray message(const QByteArray& address, qint32 value) {
    return padded(address) + padded(",i") + be32(static_cast<quint32>(value));
}
// An immediate bundle.
inline QByteArray bundle(const QList<QByteArray>& elements) {
    QByteArray bytes = padded("#bundle") + be32(0) + be32(1);
    for (const QByteArray& element : elements)
        bytes += be32(static_cast<quint32>(element.size())) + element;
    return bytes;
}

} // namespace osc

// A UDP socket of the test's own on the loopback address.
class LoopbackSocket {
public:
    explicit LoopbackSocket(quint16 port = 0) : m_descriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address = loopback(port);
        m_bound = ::bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~LoopbackSocket() { ::close(m_descriptor); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool isBound() const { return m_bound; }
    quint16 port() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    bool send(const QByteArray& datagram, quint16 port) const {
        const sockaddr_in address = loopback(port);
        return ::sendto(m_descriptor, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
                        reinterpret_cast<const sockaddr*>(&address), sizeof address) == datagram.size();
    }

    // A port nothing holds right now.
    static quint16 freePort() { return LoopbackSocket().port(); }

private:
    static sockaddr_in loopback(quint16 port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int m_descriptor;
    bool m_bound = false;
};
