#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>
#include <variant>

// One decoded OSC message: its literal address and, only for the type tags ",i", that integer.
struct OSCMessage {
    QString address;
    std::optional<qint32> singleInteger;
    bool operator==(const OSCMessage&) const = default;
};

// The decoder's error: one of four cases, each described by its fixed text.
class OSCError : public std::exception {
public:
    enum class Kind { malformed, unsupportedType, futureBundle, limit };

    explicit OSCError(Kind kind) noexcept : m_kind(kind) {}

    // The case whose text is exactly `rawValue`, or none.
    static std::optional<OSCError> fromRawValue(const QString& rawValue);

    Kind kind() const noexcept { return m_kind; }
    // The text shown to the user, e.g. "Malformed OSC packet".
    const char* what() const noexcept override;
    QString message() const { return QString::fromLatin1(what()); }

    bool operator==(const OSCError& other) const noexcept { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

inline size_t qHash(const OSCError& error, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(error.kind()), seed);
}

// Open Sound Control 1.0 decoding. Only literal addresses exist: pattern characters are refused.
namespace OSC {

// The largest datagram the decoder accepts (the largest UDP payload over IPv4).
inline constexpr qsizetype largestDatagram = 65507;
inline constexpr int deepestElement = 8;
inline constexpr int deepestArrayNesting = 8;
inline constexpr int messagesPerDatagram = 128;
inline constexpr qsizetype longestAddress = 256;

// True when `text` is a literal OSC address: begins with the character "/", at most 256 UTF-8 bytes, and no
// white space, line break, control or format character, nor any of "#*,?[]{}".
bool isAddress(const QString& text);

using SystemTime = std::chrono::system_clock::time_point;

// `now` as an NTP 32.32 time stamp (seconds since 1900 and 2^-32 s), wrapping at the NTP era boundary, exact to
// the nanosecond; none before 1900.
std::optional<quint64> ntpTime(SystemTime now);

// The messages of one datagram in datagram order, bundles flattened depth-first, or the one error that refuses
// the whole datagram (never part of it). `now` decides which bundles are due. Throws nothing of its own, so a
// refused datagram costs no unwinding: the receiver's hot path.
//
// A sender that stamps a bundle with its current time gives 2^-32 s: compare it with a clock read at the same
// precision (the SystemTime form). The QDateTime form has milliseconds only, so such a bundle can look future.
std::variant<QList<OSCMessage>, OSCError> decode(const QByteArray& datagram, SystemTime now);
std::variant<QList<OSCMessage>, OSCError> decode(const QByteArray& datagram, const QDateTime& now);

// decode(), throwing its OSCError.
QList<OSCMessage> messages(const QByteArray& datagram, SystemTime now);
QList<OSCMessage> messages(const QByteArray& datagram, const QDateTime& now);

// The addresses of messages(datagram, now), with the same errors.
QStringList addresses(const QByteArray& datagram, const QDateTime& now);

} // namespace OSC
