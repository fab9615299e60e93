#pragma once

#include <QByteArray>
#include <QList>

// OSC datagrams built by hand: strings and blobs padded the OSC way, numbers big-endian.
namespace OSCBytes {

inline QByteArray be(quint64 value, int size) {
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<char>(value & 0xFF);
    return bytes;
}
inline QByteArray u32(quint32 value) {
    return be(value, 4);
}
inline QByteArray i32(qint32 value) {
    return u32(static_cast<quint32>(value));
}
inline QByteArray u64(quint64 value) {
    return be(value, 8);
}

inline QByteArray str(const QByteArray& text) {
    return text + QByteArray(4 - text.size() % 4, '\0');
}

inline QByteArray blob(const QByteArray& data, char pad = '\0') {
    return u32(static_cast<quint32>(data.size())) + data + QByteArray((4 - data.size() % 4) % 4, pad);
}

inline QByteArray message(const QByteArray& address, const QByteArray& tags = ",", const QByteArray& arguments = {}) {
    return str(address) + str(tags) + arguments;
}

// A bundle element: its size, then its content.
inline QByteArray element(const QByteArray& content) {
    return u32(static_cast<quint32>(content.size())) + content;
}

// Time tag 1 means "immediately".
inline QByteArray bundle(quint64 tag, const QList<QByteArray>& elements = {}) {
    QByteArray bytes = str("#bundle") + u64(tag);
    for (const QByteArray& content : elements)
        bytes += element(content);
    return bytes;
}

} // namespace OSCBytes
