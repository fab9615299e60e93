#include "VarnelCore/OSC.hpp"

#include "VarnelCore/Text.hpp"

#include <QTextBoundaryFinder>

#include <array>
#include <cstring>

namespace {

constexpr const char* rawValues[] = {"Malformed OSC packet", "Unsupported OSC type tag", "Future OSC bundle discarded",
                                     "OSC packet exceeds a parser limit"};

using Kind = OSCError::Kind;

[[noreturn]] void fail(Kind kind) {
    throw OSCError(kind);
}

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

// The first character is "/" only when nothing that follows joins it into a larger character (a combining
// mark, a joiner, a spacing mark). Whether a boundary follows the "/" depends only on the next scalar.
bool slashIsWholeCharacter(QStringView text) {
    if (text.size() < 2 || text[1].unicode() < 0x80)
        return true;
    const qsizetype window = std::min<qsizetype>(text.size(), 3);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), window);
    return finder.toNextBoundary() == 1;
}

bool isAddressText(QStringView text) {
    if (text.isEmpty() || text[0] != u'/')
        return false;
    qsizetype utf8Bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text[i].unicode();
        if (QChar::isSurrogate(scalar)) {
            // A lone surrogate has no UTF-8 form, so it cannot be sent or matched.
            if (!QChar::isHighSurrogate(scalar) || i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        utf8Bytes += scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
        if (utf8Bytes > OSC::longestAddress || !isAllowedScalar(scalar))
            return false;
    }
    return slashIsWholeCharacter(text);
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

bool isValidUtf8(const uchar* bytes, qsizetype size) {
    return isAscii(bytes, size) || Text::isValidUtf8(reinterpret_cast<const char*>(bytes), size);
}

// A cursor over one element of the datagram. Reads never pass `end`; one that would is a malformed packet.
struct Reader {
    const uchar* data;
    qsizetype position;
    qsizetype end;

    qsizetype remaining() const { return end - position; }

    // One OSC string: UTF-8 bytes, a zero terminator and zero padding to the next multiple of 4. Returns the
    // offset of its bytes; `length` receives their count.
    qsizetype string(qsizetype& length) {
        const uchar* start = data + position;
        const auto* zero = static_cast<const uchar*>(std::memchr(start, 0, static_cast<size_t>(remaining())));
        if (!zero)
            fail(Kind::malformed);
        length = zero - start;
        if (!isValidUtf8(start, length))
            fail(Kind::malformed);
        const qsizetype first = position;
        position += length;
        padding(4 - length % 4);
        return first;
    }

    quint64 number(int size) {
        if (remaining() < size)
            fail(Kind::malformed);
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | data[position + i];
        position += size;
        return value;
    }

    void skip(qsizetype size) {
        if (remaining() < size)
            fail(Kind::malformed);
        position += size;
    }

    void padding(qsizetype size) {
        if (remaining() < size)
            fail(Kind::malformed);
        for (qsizetype i = 0; i < size; ++i) {
            if (data[position + i] != 0)
                fail(Kind::malformed);
        }
        position += size;
    }
};

// Steps over the argument data of every tag after the ",", in tag order, so the first fault found is the one
// reported. Values are not examined.
void validateArguments(const uchar* tags, qsizetype count, Reader& reader) {
    int arrays = 0;
    for (qsizetype i = 0; i < count; ++i) {
        switch (tags[i]) {
        case 's':
        case 'S': {
            qsizetype length;
            reader.string(length);
            break;
        }
        case 'i':
        case 'f':
        case 'c':
        case 'r':
        case 'm':
            reader.skip(4);
            break;
        case 'h':
        case 't':
        case 'd':
            reader.skip(8);
            break;
        case 'b': {
            const auto size = static_cast<qsizetype>(reader.number(4));
            reader.skip(size);
            reader.padding((4 - size % 4) % 4);
            break;
        }
        case 'T':
        case 'F':
        case 'N':
        case 'I':
            break;
        case '[':
            if (++arrays > OSC::deepestArrayNesting)
                fail(Kind::limit);
            break;
        case ']':
            if (arrays == 0)
                fail(Kind::malformed);
            --arrays;
            break;
        default:
            fail(Kind::unsupportedType);
        }
    }
    if (arrays > 0)
        fail(Kind::malformed);
}

struct Parser {
    const uchar* data;
    quint64 clock;
    QList<OSCMessage>& messages;

    void parse(qsizetype begin, qsizetype end, int depth) {
        if (depth > OSC::deepestElement)
            fail(Kind::limit);
        if (end == begin || (end - begin) % 4 != 0)
            fail(Kind::malformed);
        Reader reader{data, begin, end};
        qsizetype length;
        const qsizetype first = reader.string(length);
        if (length == 7 && std::memcmp(data + first, "#bundle", 7) == 0)
            parseBundle(reader, depth);
        else
            parseMessage(reader, first, length);
    }

    void parseBundle(Reader& reader, int depth) {
        const quint64 tag = reader.number(8);
        // Due when not later than now and at most 2^31 s earlier; anything else wraps round and counts as future.
        if (tag != 1 && static_cast<qint64>(tag - clock) > 0)
            fail(Kind::futureBundle);
        while (reader.position < reader.end) {
            const auto size = static_cast<qsizetype>(reader.number(4));
            if (size == 0 || size > reader.remaining())
                fail(Kind::malformed);
            parse(reader.position, reader.position + size, depth + 1);
            reader.position += size;
        }
    }

    void parseMessage(Reader& reader, qsizetype first, qsizetype length) {
        const uchar* bytes = data + first;
        QString address;
        if (length > 0 && length <= OSC::longestAddress && isAscii(bytes, length)) {
            if (bytes[0] != '/')
                fail(Kind::malformed);
            for (qsizetype i = 1; i < length; ++i) {
                if (!asciiAddressBytes[bytes[i]])
                    fail(Kind::malformed);
            }
            address = QString::fromLatin1(reinterpret_cast<const char*>(bytes), length);
        } else {
            // Valid UTF-8 already: its byte count is the length of its UTF-8 form.
            if (length > OSC::longestAddress)
                fail(Kind::malformed);
            address = QString::fromUtf8(reinterpret_cast<const char*>(bytes), length);
            if (!isAddressText(address))
                fail(Kind::malformed);
        }

        qsizetype tagCount;
        const qsizetype tags = reader.string(tagCount);
        if (tagCount == 0 || data[tags] != ',')
            fail(Kind::malformed);
        std::optional<qint32> singleInteger;
        if (tagCount == 2 && data[tags + 1] == 'i')
            singleInteger = static_cast<qint32>(static_cast<quint32>(reader.number(4)));
        else
            validateArguments(data + tags + 1, tagCount - 1, reader);
        if (reader.position != reader.end)
            fail(Kind::malformed);
        if (messages.size() >= OSC::messagesPerDatagram)
            fail(Kind::limit);
        messages.append(OSCMessage{std::move(address), singleInteger});
    }
};

// `now` as an NTP 32.32 time stamp, wrapping at the NTP era boundary. Computed exactly from milliseconds.
quint64 ntpClock(const QDateTime& now) {
    constexpr qint64 millisecondsFrom1900To1970 = 2208988800LL * 1000;
    if (!now.isValid())
        fail(Kind::malformed);
    const qint64 milliseconds = now.toMSecsSinceEpoch();
    if (milliseconds < -millisecondsFrom1900To1970)
        fail(Kind::malformed);
    const auto since1900 = static_cast<quint64>(milliseconds + millisecondsFrom1900To1970);
    return ((since1900 / 1000) << 32) + ((since1900 % 1000) << 32) / 1000;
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

QList<OSCMessage> messages(const QByteArray& datagram, const QDateTime& now) {
    if (datagram.size() > largestDatagram)
        fail(Kind::limit);
    // Read in place through index ranges: the bytes are never copied.
    QList<OSCMessage> result;
    Parser parser{reinterpret_cast<const uchar*>(datagram.constData()), ntpClock(now), result};
    parser.parse(0, datagram.size(), 0);
    return result;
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
