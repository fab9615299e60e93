/*
 * Packs and unpacks the messages of sway's IPC protocol and connects to its socket. A message is 6
 * bytes of magic, a 4-byte payload length and a 4-byte type, then the payload, so a 5-byte payload
 * makes 19 bytes.
 */
#include "Platform/Wayland/Sway/SwayIpc.hpp"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace SwayIpc {

namespace {
constexpr char magic[] = "i3-ipc";
constexpr std::size_t magicLength = sizeof(magic) - 1;
static_assert(headerLength == magicLength + 8);
} // namespace

QByteArray message(quint32 type, const QByteArray& payload) {
    QByteArray message(magic, magicLength);
    // Length and type go out in the machine's own byte order, as the protocol has it, so nothing
    // is swapped.
    const quint32 length = quint32(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message.append(payload);
    return message;
}

std::optional<Header> header(const char* data) {
    if (std::memcmp(data, magic, magicLength) != 0)
        return std::nullopt;
    Header header;
    std::memcpy(&header.payloadLength, data + magicLength, 4);
    std::memcpy(&header.type, data + magicLength + 4, 4);
    // Callers allocate by this length, so it is bounded before it is handed out.
    if (header.payloadLength > longestPayload)
        return std::nullopt;
    return header;
}

int connectTo(const QByteArray& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path exactly is refused too: one byte must remain for the terminating
    // zero.
    if (socketPath.isEmpty() || std::size_t(socketPath.size()) >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace SwayIpc
