#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
