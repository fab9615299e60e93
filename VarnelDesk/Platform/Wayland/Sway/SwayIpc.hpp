#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <optional>

// How sway's IPC socket (SWAYSOCK) is spoken: messages of a type and a payload, each behind a header of fixed length.
namespace SwayIpc {

constexpr quint32 runCommand = 0;
constexpr quint32 subscribe = 2;
constexpr quint32 getTree = 4;
// Events carry their kind in the type, with this bit set.
constexpr quint32 eventBit = 0x80000000u;
constexpr quint32 workspaceEvent = eventBit | 0;

constexpr std::size_t headerLength = 14;
// A tree of thousands of windows stays well below this; more is no message of sway's.
constexpr quint32 longestPayload = 64u * 1024 * 1024;

struct Header {
    quint32 payloadLength = 0;
    quint32 type = 0;
};

// The header and payload of one message.
QByteArray message(quint32 type, const QByteArray& payload);
// The header at `data` (headerLength bytes); none when it is no header of sway's.
std::optional<Header> header(const char* data);
// A new connection to the socket, blocking; -1 when it cannot be made.
int connectTo(const QByteArray& socketPath);

} // namespace SwayIpc
