#include "VarnelCore/OSC.hpp"

#include "VarnelCore/Text.hpp"

#include <QTextBoundaryFinder>
#include <QtEndian>

#include <array>
#include <cstring>

namespace {

constexpr const char* rawValues[] = {"Malformed OSC packet", "Unsupported OSC type tag", "Future OSC bundle discarded",
                                     "OSC packet exceeds a parser limit"};

using Kind = OSCError::Kind;

// Printable ASCII that may stand in an address: everything from "!" to "~" except the OSC pattern and
// separator characters.
constexpr std::array<bool, 128> asciiAddressBytes = [] {
    std::array<bool, 128> allowed{};
    for (int byte = 0x21; byte < 0x7F; ++byte)
        allowed[byte] = true;
    for (char pattern : {'#', '*', ',', '?', '[', ']', '{', '}'})
        allowed[static_cast<unsigned char>(pattern)] = false;
    return allowed;
}();

bool isAllowedScalar(char32_t scalar) {
    if (scalar < 0x80)
        return asciiAddressBytes[scalar];
    switch (QChar::category(scalar)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control: // also U+0085
    case QChar::Other_Format:
        return false;
    default:
        return true;
    }
}

// The first character is "/" only when the scalar after it does not join it into a larger character (a
// combining mark, a joiner, a spacing mark). Only that next scalar decides where the first character ends.
bool slashStandsAlone(char32_t next) {
    if (next < 0x80)
        return true;
    char16_t units[3] = {u'/'};
    qsizetype size = 1;
    if (QChar::requiresSurrogates(next)) {
        units[size++] = QChar::highSurrogate(next);
        units[size++] = QChar::lowSurrogate(next);
    } else {
        units[size++] = static_cast<char16_t>(next);
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar*>(units), size);
    return finder.toNextBoundary() == 1;
}

bool isAddressText(QStringView text) {
    if (text.isEmpty() || text[0] != u'/')
        return false;
    qsizetype utf8Bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text[i].unicode();
        if (QChar::isSurrogate(scalar)) {
            // A lone surrogate has no UTF-8 form, so it can be neither sent nor received.
            if (!QChar::isHighSurrogate(scalar) || i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        utf8Bytes += scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
        if (utf8Bytes > OSC::longestAddress || !isAllowedScalar(scalar))
            return false;
        if (i == 1 || (i == 2 && scalar >= 0x10000)) {
            if (!slashStandsAlone(scalar))
                return false;
        }
    }
    return true;
}

bool isAscii(const uchar* bytes, qsizetype size) {
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < size; ++i) {
        if (bytes[i] & 0x80)
            return false;
    }
    return true;
}

// How each byte stands in an address: printable ASCII that is allowed, ASCII that is refused, or part of a
// longer UTF-8 sequence. One table pass settles the common all-ASCII address.
enum ByteClass : uchar { allowedAscii = 0, refusedAscii = 1, nonAscii = 2 };
constexpr std::array<uchar, 256> byteClasses = [] {
    std::array<uchar, 256> classes{};
    for (int byte = 0; byte < 256; ++byte)
        classes[byte] = byte >= 0x80 ? nonAscii : asciiAddressBytes[byte] ? allowedAscii : refusedAscii;
    return classes;
}();

// The address rule over the bytes of an OSC string, which must also be valid UTF-8.
bool isAddressUtf8(const uchar* bytes, qsizetype size, bool& ascii) {
    if (size == 0 || size > OSC::longestAddress || bytes[0] != '/')
        return false;
    uchar seen = 0;
    qsizetype next = 1;
    for (; next + 4 <= size; next += 4) // four at a time: addresses are mostly short ASCII
        seen |= byteClasses[bytes[next]] | byteClasses[bytes[next + 1]] | byteClasses[bytes[next + 2]] |
                byteClasses[bytes[next + 3]];
    for (; next < size; ++next)
        seen |= byteClasses[bytes[next]];
    ascii = seen == allowedAscii;
    if (ascii)
        return true;
    if (seen & refusedAscii || !Text::isValidUtf8(reinterpret_cast<const char*>(bytes), size))
        return false;
    for (qsizetype i = 1; i < size;) {
        const uchar lead = bytes[i];
        char32_t scalar;
        int length;
        if (lead < 0x80) {
            scalar = lead;
            length = 1;
        } else if (lead < 0xE0) {
            scalar = lead & 0x1F;
            length = 2;
        } else if (lead < 0xF0) {
            scalar = lead & 0x0F;
            length = 3;
        } else {
            scalar = lead & 0x07;
            length = 4;
        }
        for (int k = 1; k < length; ++k)
            scalar = (scalar << 6) | (bytes[i + k] & 0x3F);
        if (!isAllowedScalar(scalar) || (i == 1 && !slashStandsAlone(scalar)))
            return false;
        i += length;
    }
    return true;
}

// A cursor over one element of the datagram. Reads never pass `end`; one that would fails (a malformed packet).
struct Reader {
    const uchar* data;
    qsizetype position;
    qsizetype end;

    qsizetype remaining() const { return end - position; }

    // The bytes of one OSC string, a zero terminator and zero padding to the next multiple of 4. Gives the
    // offset and count of its bytes, not yet checked as UTF-8.
    bool terminated(qsizetype& first, qsizetype& length) {
        const uchar* start = data + position;
        const auto* zero = static_cast<const uchar*>(std::memchr(start, 0, static_cast<size_t>(remaining())));
        if (!zero)
            return false;
        length = zero - start;
        first = position;
        // The terminator and the padding end a 4-byte group: one load checks that all of them are zero.
        const qsizetype padded = (length / 4 + 1) * 4;
        if (padded > remaining())
            return false;
        position += padded;
        return qFromLittleEndian<quint32>(start + padded - 4) >> (8 * (length % 4)) == 0;
    }

    // One OSC string whose bytes are valid UTF-8.
    bool string(qsizetype& first, qsizetype& length) {
        return terminated(first, length) && (isAscii(data + first, length) ||
                                             Text::isValidUtf8(reinterpret_cast<const char*>(data + first), length));
    }

    bool string() {
        qsizetype first, length;
        return string(first, length);
    }

    bool number(int size, quint64& value) {
        if (remaining() < size)
            return false;
        value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | data[position + i];
        position += size;
        return true;
    }

    bool skip(qsizetype size) {
        if (remaining() < size)
            return false;
        position += size;
        return true;
    }

    bool padding(qsizetype size) {
        if (remaining() < size)
            return false;
        for (qsizetype i = 0; i < size; ++i) {
            if (data[position + i] != 0)
                return false;
        }
        position += size;
        return true;
    }
};

// Where one accepted message stands in the datagram; the texts are built only once the whole datagram is good.
struct Found {
    qsizetype address;
    qsizetype length;
    bool ascii;
    bool hasInteger;
    qint32 integer;
};

// Decodes without throwing: the first fault sets `error` and unwinds by return values (unwinding is what makes a
// refused datagram expensive); only messages() turns it into an exception.
struct Decoder {
    Decoder(const uchar* data, quint64 clock) : data(data), clock(clock) {}

    const uchar* data;
    quint64 clock;
    Kind error = Kind::malformed;
    int count = 0;
    std::array<Found, OSC::messagesPerDatagram> found; // only the first `count` are set

    bool fail(Kind kind) {
        error = kind;
        return false;
    }

    bool parse(qsizetype begin, qsizetype end, int depth) {
        if (depth > OSC::deepestElement)
            return fail(Kind::limit);
        if (end == begin || (end - begin) % 4 != 0)
            return fail(Kind::malformed);
        Reader reader{data, begin, end};
        // The first string is checked as UTF-8 together with the address rule, in one pass.
        qsizetype first, length;
        if (!reader.terminated(first, length))
            return fail(Kind::malformed);
        if (length == 7 && std::memcmp(data + first, "#bundle", 7) == 0)
            return parseBundle(reader, depth);
        return parseMessage(reader, first, length);
    }

    bool parseBundle(Reader& reader, int depth) {
        quint64 tag;
        if (!reader.number(8, tag))
            return fail(Kind::malformed);
        // Due when not later than now and at most 2^31 s earlier; anything else wraps round and counts as future.
        if (tag != 1 && static_cast<qint64>(tag - clock) > 0)
            return fail(Kind::futureBundle);
        while (reader.position < reader.end) {
            quint64 size;
            if (!reader.number(4, size) || size == 0 || size > static_cast<quint64>(reader.remaining()))
                return fail(Kind::malformed);
            const qsizetype begin = reader.position;
            reader.position += static_cast<qsizetype>(size);
            if (!parse(begin, reader.position, depth + 1))
                return false;
        }
        return true;
    }

    bool parseMessage(Reader& reader, qsizetype first, qsizetype length) {
        bool ascii;
        if (!isAddressUtf8(data + first, length, ascii))
            return fail(Kind::malformed);
        qsizetype tags, tagCount;
        if (!reader.string(tags, tagCount) || tagCount == 0 || data[tags] != ',')
            return fail(Kind::malformed);
        std::optional<qint32> singleInteger;
        if (tagCount == 2 && data[tags + 1] == 'i') {
            quint64 value;
            if (!reader.number(4, value))
                return fail(Kind::malformed);
            singleInteger = static_cast<qint32>(static_cast<quint32>(value));
        } else if (!validateArguments(data + tags + 1, tagCount - 1, reader)) {
            return false;
        }
        if (reader.position != reader.end)
            return fail(Kind::malformed);
        if (count >= OSC::messagesPerDatagram)
            return fail(Kind::limit);
        found[count++] = {first, length, ascii, singleInteger.has_value(), singleInteger.value_or(0)};
        return true;
    }

    // Steps over the argument data of every tag after the ",", in tag order, so the first fault found is the one
    // reported. Values are not examined.
    bool validateArguments(const uchar* tags, qsizetype tagCount, Reader& reader) {
        int arrays = 0;
        for (qsizetype i = 0; i < tagCount; ++i) {
            bool read = true;
            switch (tags[i]) {
            case 's':
            case 'S':
                read = reader.string();
                break;
            case 'i':
            case 'f':
            case 'c':
            case 'r':
            case 'm':
                read = reader.skip(4);
                break;
            case 'h':
            case 't':
            case 'd':
                read = reader.skip(8);
                break;
            case 'b': {
                quint64 size;
                read = reader.number(4, size) && size <= static_cast<quint64>(reader.remaining()) &&
                       reader.skip(static_cast<qsizetype>(size)) &&
                       reader.padding(static_cast<qsizetype>((4 - size % 4) % 4));
                break;
            }
            case 'T':
            case 'F':
            case 'N':
            case 'I':
                break;
            case '[':
                if (++arrays > OSC::deepestArrayNesting)
                    return fail(Kind::limit);
                break;
            case ']':
                read = arrays-- > 0;
                break;
            default:
                return fail(Kind::unsupportedType);
            }
            if (!read)
                return fail(Kind::malformed);
        }
        return arrays == 0 || fail(Kind::malformed);
    }
};

constexpr qint64 secondsFrom1900To1970 = 2208988800LL;

// Whole units since 1900 in 32.32 form, wrapping at the era boundary; the fraction truncated as the NTP form is.
quint64 ntpFromUnits(quint64 since1900, quint64 unitsPerSecond) {
    return ((since1900 / unitsPerSecond) << 32) + ((since1900 % unitsPerSecond) << 32) / unitsPerSecond;
}

// `now` to the millisecond. Before 1900 (or for an invalid date) there is no clock.
std::optional<quint64> ntpClock(const QDateTime& now) {
    constexpr qint64 millisecondsFrom1900To1970 = secondsFrom1900To1970 * 1000;
    if (!now.isValid())
        return std::nullopt;
    const qint64 milliseconds = now.toMSecsSinceEpoch();
    if (milliseconds < -millisecondsFrom1900To1970)
        return std::nullopt;
    return ntpFromUnits(static_cast<quint64>(milliseconds + millisecondsFrom1900To1970), 1000);
}

std::variant<QList<OSCMessage>, OSCError> decodeAt(const QByteArray& datagram, std::optional<quint64> clock) {
    if (datagram.size() > OSC::largestDatagram)
        return OSCError(Kind::limit);
    if (!clock)
        return OSCError(Kind::malformed);
    // Read in place through index ranges: the bytes are never copied.
    const auto* data = reinterpret_cast<const uchar*>(datagram.constData());
    Decoder decoder(data, *clock);
    if (!decoder.parse(0, datagram.size(), 0))
        return OSCError(decoder.error);

    // Sized at once and filled in place: one allocation for the list, one for each address.
    QList<OSCMessage> result(decoder.count);
    if (decoder.count == 0)
        return result;
    OSCMessage* message = result.data();
    for (int i = 0; i < decoder.count; ++i, ++message) {
        const Found& found = decoder.found[i];
        const auto* address = reinterpret_cast<const char*>(data + found.address);
        message->address =
            found.ascii ? QString::fromLatin1(address, found.length) : QString::fromUtf8(address, found.length);
        if (found.hasInteger)
            message->singleInteger = found.integer;
    }
    return result;
}

QList<OSCMessage> orThrow(std::variant<QList<OSCMessage>, OSCError> decoded) {
    if (auto* error = std::get_if<OSCError>(&decoded))
        throw *error;
    return std::get<QList<OSCMessage>>(std::move(decoded));
}

} // namespace

std::optional<OSCError> OSCError::fromRawValue(const QString& rawValue) {
    for (int kind = 0; kind < 4; ++kind) {
        if (rawValue == QLatin1StringView(rawValues[kind]))
            return OSCError(static_cast<Kind>(kind));
    }
    return std::nullopt;
}

const char* OSCError::what() const noexcept {
    return rawValues[static_cast<int>(m_kind)];
}

namespace OSC {

bool isAddress(const QString& text) {
    return isAddressText(text);
}

std::optional<quint64> ntpTime(SystemTime now) {
    constexpr qint64 nanosecondsFrom1900To1970 = secondsFrom1900To1970 * 1'000'000'000;
    const qint64 nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    if (nanoseconds < -nanosecondsFrom1900To1970)
        return std::nullopt;
    return ntpFromUnits(static_cast<quint64>(nanoseconds) + static_cast<quint64>(nanosecondsFrom1900To1970),
                        1'000'000'000);
}

std::variant<QList<OSCMessage>, OSCError> decode(const QByteArray& datagram, SystemTime now) {
    return decodeAt(datagram, ntpTime(now));
}

std::variant<QList<OSCMessage>, OSCError> decode(const QByteArray& datagram, const QDateTime& now) {
    return decodeAt(datagram, ntpClock(now));
}

QList<OSCMessage> messages(const QByteArray& datagram, SystemTime now) {
    return orThrow(decode(datagram, now));
}

QList<OSCMessage> messages(const QByteArray& datagram, const QDateTime& now) {
    return orThrow(decode(datagram, now));
}

QStringList addresses(const QByteArray& datagram, const QDateTime& now) {
    const QList<OSCMessage> decoded = messages(datagram, now);
    QStringList result;
    result.reserve(decoded.size());
    for (const OSCMessage& message : decoded)
        result.append(message.address);
    return result;
}

} // namespace OSC
