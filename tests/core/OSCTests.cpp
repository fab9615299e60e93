/*
 * Checks the OSC decoder from raw datagram bytes to either a list of messages or one error kind.
 * Table cases go through the throwing, variant-returning and address-only entry points, which must
 * agree on the outcome. Time tags are compared with a moment passed in by the test, at millisecond
 * and then nanosecond precision, so the machine's clock plays no part. Later groups check the
 * address rule directly and through the decoder, the error texts and their reverse lookup, and
 * that decoding stops at the end of the given bytes.
 */
#include "VarnelCore/OSC.hpp"

#include "support/OSCBytes.hpp"

#include <QSet>

#include <gtest/gtest.h>

#include <variant>

namespace {

using namespace OSCBytes;

// Wraps from the inside out: each pass makes the previous bytes the sole element of a new bundle,
// and zero passes return them unchanged. Tag 1 is OSC's immediate tag, so the time check cannot
// reject a wrapper before its depth counts. Eight wrappers around a message are accepted; nine
// give the limit error.
QByteArray nested(int bundles, const QByteArray& inner) {
    QByteArray bytes = inner;
    for (int i = 0; i < bundles; ++i)
        bytes = bundle(1, {bytes});
    return bytes;
}

// Fixed moments: the clock of a whole second is exact, so "one unit later" is exact too.
constexpr qint64 nowSeconds = 1773489600; // 2026-03-14 12:00:00 UTC
// Seconds from the start of 1900, where NTP counts from, to the start of 1970, where Unix time
// does.
constexpr quint64 ntpOffset = 2208988800ull;
// Whole seconds fill the upper 32 bits and the fraction the lower 32. Here 1773489600 + 2208988800
// = 3982478400, which is below 2^32, so the shift loses no bits.
constexpr quint64 nowClock = (nowSeconds + ntpOffset) << 32;
// One second in clock units. A tag up to 2^63 units, or 2^31 seconds, behind now is past, and one
// unit further back counts as future. Sixty years of 31557600 seconds is 1893456000, still under
// 2147483648, whereas tag 0 lies 3982478400 seconds back and is therefore future.
constexpr quint64 secondUnits = 1ull << 32;
const QDateTime now = QDateTime::fromSecsSinceEpoch(nowSeconds, Qt::UTC);

// Leaves the integer of each expected message absent. The decoder keeps an integer only when it is
// the sole argument, so tags such as ,ii and ,iT and ,f are expected to give this form too.
QList<OSCMessage> cues(std::initializer_list<const char*> addresses) {
    QList<OSCMessage> list;
    for (const char* address : addresses)
        list.append({QString::fromUtf8(address), std::nullopt});
    return list;
}

using Kind = OSCError::Kind;
using Outcome = std::variant<QList<OSCMessage>, Kind>;

// Builds the text for failed assertions. A list of /a and then /b with the integer 4 reads [/a; /b
// 4; ], and an empty list reads [].
std::string describe(const Outcome& outcome) {
    if (const auto* kind = std::get_if<Kind>(&outcome))
        return OSCError(*kind).what();
    std::string text = "[";
    for (const OSCMessage& m : std::get<QList<OSCMessage>>(outcome)) {
        text += m.address.toStdString();
        if (m.singleInteger)
            text += " " + std::to_string(*m.singleInteger);
        text += "; ";
    }
    return text + "]";
}

// Turns the throwing form into a value that can be compared, by catching OSCError and keeping its
// kind. Another exception type passes through and fails the test instead of being taken for a
// decoding error.
Outcome decode(const QByteArray& datagram, const QDateTime& at = now) {
    try {
        return OSC::messages(datagram, at);
    } catch (const OSCError& error) {
        return error.kind();
    }
}

// Some datagrams hold two faults, and the expected kind then fixes the order of checking. With
// tags ,hx and four data bytes, h needs eight and fails first as malformed; with ,xh the unknown x
// is met first. Likewise 129 messages before a bad element give the limit error, but 128 before it
// give malformed, because the bad element is not counted as a message.
struct DecodeCase {
    const char* name;
    // Padding is checked as well as content: a blob of five bytes needs three zero bytes after it,
    // and the same blob padded with the letter p is malformed.
    QByteArray datagram;
    // For arrays the limit counts those open at once. Two groups of eight in a row pass because
    // the first is closed again, while a ninth open bracket gives the limit error before the
    // missing closing brackets are noticed.
    Outcome expected;
};

class OSCDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(OSCDecoding, GivesTheMessagesOrTheOneError) {
    const auto& c = GetParam();
    const Outcome outcome = decode(c.datagram);
    EXPECT_EQ(outcome, c.expected) << "got " << describe(outcome) << ", expected " << describe(c.expected);

    // The non-throwing decode() gives the same outcome.
    const auto decoded = OSC::decode(c.datagram, now);
    if (const auto* error = std::get_if<OSCError>(&decoded))
        EXPECT_EQ(Outcome(error->kind()), c.expected);
    else
        EXPECT_EQ(Outcome(std::get<QList<OSCMessage>>(decoded)), c.expected);

    // addresses() follows messages() exactly, errors included.
    try {
        const QStringList addresses = OSC::addresses(c.datagram, now);
        // Fatal, because std::get below would throw bad_variant_access if an error was expected,
        // and the handler here catches only OSCError.
        ASSERT_TRUE(std::holds_alternative<QList<OSCMessage>>(c.expected));
        QStringList expected;
        for (const OSCMessage& m : std::get<QList<OSCMessage>>(c.expected))
            expected.append(m.address);
        EXPECT_EQ(addresses, expected);
    } catch (const OSCError& error) {
        ASSERT_TRUE(std::holds_alternative<Kind>(c.expected));
        EXPECT_EQ(error.kind(), std::get<Kind>(c.expected));
    }
}

// Keeps a datagram aligned when one of its elements is not. An element of size 6 holds six message
// bytes, and two zeros bring the whole back to a multiple of four, so the element's own size is
// what gets refused.
QByteArray zeros(qsizetype size) {
    return QByteArray(size, '\0');
}

// Works on its own copy, so the caller's bytes stay as they were. Two extra bytes break the
// multiple of four; eight push the largest valid message past the size limit.
QByteArray withExtraBytes(QByteArray bytes, qsizetype size, char fill = '\0') {
    return bytes.append(size, fill);
}

// Sizes the blob so that the message ends three bytes below the limit. The head takes 8 + 4 = 12
// bytes and the blob's size field 4, so the data is the limit less 19, and 12 + 4 + (limit - 19) =
// limit - 3. Adding eight bytes then gives limit + 5, which must be refused although the message
// itself is valid.
QByteArray largestValidMessage() {
    const QByteArray head = str("/big") + str(",b");
    return message("/big", ",b", blob(QByteArray(OSC::largestDatagram - 3 - head.size() - 4, 'x')));
}

// Numbers from 0 exactly as numberedCues does, so the two must change together: the 128-message
// case compares one with the other.
QList<QByteArray> oneMessageElements(int count) {
    QList<QByteArray> elements;
    for (int i = 0; i < count; ++i)
        elements.append(message("/cue/" + QByteArray::number(i)));
    return elements;
}

QList<OSCMessage> numberedCues(int count) {
    QList<OSCMessage> list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("/cue/%1").arg(i), std::nullopt});
    return list;
}

// The slash and 255 letters make 256 bytes, the longest address accepted; one more letter makes it
// malformed.
const QByteArray address256 = "/" + QByteArray(255, 'a');

// clang-format off
INSTANTIATE_TEST_SUITE_P(Datagrams, OSCDecoding, ::testing::Values(
    DecodeCase{"Empty", {}, Kind::malformed},
    DecodeCase{"OneByteOverTheLimit", QByteArray(OSC::largestDatagram + 1, '\0'), Kind::limit},
    DecodeCase{"OverTheLimitEvenWhenValid", withExtraBytes(largestValidMessage(), 8), Kind::limit},
    DecodeCase{"LargestDatagramIsDecodedNormally", QByteArray(OSC::largestDatagram, '\0'), Kind::malformed},
    DecodeCase{"LargestAlignedMessage", largestValidMessage(), cues({"/big"})},
    DecodeCase{"LengthNotMultipleOfFour", withExtraBytes(message("/cue"), 2), Kind::malformed},
    DecodeCase{"NoArguments", message("/cue/go"), cues({"/cue/go"})},
    DecodeCase{"SlashAlone", message("/"), cues({"/"})},
    DecodeCase{"NegativeInteger", message("/slide", ",i", be(0xFFFFFFFE, 4)),
               QList<OSCMessage>{{"/slide", -2}}},
    DecodeCase{"LargestInteger", message("/slide", ",i", i32(2147483647)),
               QList<OSCMessage>{{"/slide", 2147483647}}},
    DecodeCase{"IntegerWithBytesLeftOver", message("/slide", ",i", i32(3) + i32(0)), Kind::malformed},
    DecodeCase{"IntegerMissing", message("/slide", ",i"), Kind::malformed},
    DecodeCase{"TwoIntegersKeepNone", message("/slide", ",ii", i32(1) + i32(2)), cues({"/slide"})},
    DecodeCase{"FloatKeepsNone", message("/slide", ",f", i32(0x3F800000)), cues({"/slide"})},
    DecodeCase{"StringKeepsNone", message("/slide", ",s", str("3")), cues({"/slide"})},
    DecodeCase{"IntegerAndTrueKeepNone", message("/slide", ",iT", i32(3)), cues({"/slide"})},
    DecodeCase{"EveryTypeInTheTable",
               message("/all", ",sSifcrmhtdbTFNI[]", str("a") + str("") + QByteArray(20, '\0') + QByteArray(24, '\0') +
                                                        blob("xyz")),
               cues({"/all"})},
    DecodeCase{"UnsupportedTag", message("/cue", ",x"), Kind::unsupportedType},
    DecodeCase{"NonAsciiTag", message("/cue", ",\xC3\xA9"), Kind::unsupportedType},
    DecodeCase{"InvalidUtf8Tags", message("/cue", ",\xFF"), Kind::malformed},
    DecodeCase{"ShortArgumentBeforeUnsupportedTag", message("/cue", ",hx", i32(0)), Kind::malformed},
    DecodeCase{"UnsupportedTagBeforeShortArgument", message("/cue", ",xh", i32(0)), Kind::unsupportedType},
    DecodeCase{"ShortEightByteArgument", message("/cue", ",d", i32(0)), Kind::malformed},
    DecodeCase{"EightNestedArrays", message("/cue", ",[[[[[[[[]]]]]]]]"), cues({"/cue"})},
    DecodeCase{"NineNestedArrays", message("/cue", ",[[[[[[[[["), Kind::limit},
    DecodeCase{"NinthArrayBeforeUnbalanced", message("/cue", ",[[[[[[[[[]"), Kind::limit},
    DecodeCase{"ArraysReopenedAfterClosing", message("/cue", ",[[[[[[[[]]]]]]]][[[[[[[[]]]]]]]]"), cues({"/cue"})},
    DecodeCase{"CloseWithoutOpen", message("/cue", ",]["), Kind::malformed},
    DecodeCase{"OpenNeverClosed", message("/cue", ",[i", i32(1)), Kind::malformed},
    DecodeCase{"EmptyTypeTags", str("/cue") + str(""), Kind::malformed},
    DecodeCase{"TagsWithoutComma", str("/cue") + str("i") + i32(1), Kind::malformed},
    DecodeCase{"TaglessOlderForm", str("/cue"), Kind::malformed},
    DecodeCase{"TaglessOlderFormWithData", str("/cue") + i32(1), Kind::malformed},
    DecodeCase{"AddressWithSpace", message("/cue 1"), Kind::malformed},
    DecodeCase{"AddressWithAsterisk", message("/cue/*"), Kind::malformed},
    DecodeCase{"AddressWithComma", message("/cue,1"), Kind::malformed},
    DecodeCase{"AddressWithoutSlash", message("cue"), Kind::malformed},
    DecodeCase{"Address256Bytes", message(address256), QList<OSCMessage>{{QString::fromLatin1(address256), {}}}},
    DecodeCase{"Address257Bytes", message(address256 + "a"), Kind::malformed},
    DecodeCase{"NonAsciiAddress", message("/b\xC3\xBChne/\xE2\x80\x93"), cues({"/b\xC3\xBChne/\xE2\x80\x93"})},
    DecodeCase{"NonAsciiAddressOver256Bytes", message("/" + QByteArray(127, 'a') + QByteArray("\xC3\xA9").repeated(65)),
               Kind::malformed},
    DecodeCase{"SlashWithCombiningMark", message("/\xCC\x81x"), Kind::malformed},
    DecodeCase{"NoBreakSpaceInAddress", message("/a\xC2\xA0" "b"), Kind::malformed},
    DecodeCase{"InvalidUtf8Address", message("/\xC3"), Kind::malformed},
    DecodeCase{"OverlongUtf8Address", message("/\xC0\xAF"), Kind::malformed},
    DecodeCase{"InvalidUtf8StringArgument", message("/cue", ",s", str("\xED\xA0\x80")), Kind::malformed},
    DecodeCase{"MissingTerminator", QByteArray("/cue"), Kind::malformed},
    DecodeCase{"NonZeroStringPadding", QByteArray("/cue\0\0x\0", 8) + str(","), Kind::malformed},
    DecodeCase{"NonZeroPaddingAfterTags", str("/cue") + QByteArray(",\0x\0", 4), Kind::malformed},
    DecodeCase{"BlobOfFive", message("/cue", ",b", blob("12345")), cues({"/cue"})},
    DecodeCase{"BlobOfFiveWithNonZeroPadding", message("/cue", ",b", blob("12345", 'p')), Kind::malformed},
    DecodeCase{"EmptyBlob", message("/cue", ",b", blob("")), cues({"/cue"})},
    DecodeCase{"BlobLargerThanData", message("/cue", ",b", be(8, 4) + "1234"), Kind::malformed},
    DecodeCase{"BlobSizeTopBitSet", message("/cue", ",b", be(0x80000000, 4) + "1234"), Kind::malformed},
    DecodeCase{"BlobThenInteger", message("/cue", ",bi", blob("ab") + i32(7)), cues({"/cue"})},

    DecodeCase{"ImmediateBundle", bundle(1, {message("/a"), message("/b", ",i", i32(4))}),
               QList<OSCMessage>{{"/a", {}}, {"/b", 4}}},
    DecodeCase{"BundleAtNow", bundle(nowClock, {message("/a")}), cues({"/a"})},
    DecodeCase{"BundleOneUnitLater", bundle(nowClock + 1, {message("/a")}), Kind::futureBundle},
    DecodeCase{"BundleTagZeroIs1900", bundle(0, {message("/a")}), Kind::futureBundle},
    DecodeCase{"BundleSixtyYearsAgo", bundle(nowClock - 60ull * 31557600 * secondUnits, {message("/a")}), cues({"/a"})},
    DecodeCase{"Bundle2To31SecondsAgo", bundle(nowClock - (1ull << 63), {message("/a")}), cues({"/a"})},
    DecodeCase{"BundleBeyond2To31SecondsAgo", bundle(nowClock - (1ull << 63) - 1, {message("/a")}), Kind::futureBundle},
    DecodeCase{"OnlyNestedBundleInFuture",
               bundle(1, {message("/a"), bundle(nowClock + secondUnits, {message("/b")}), message("/c")}),
               Kind::futureBundle},
    DecodeCase{"FutureBundleStillChecksTagFirst", bundle(nowClock + 1, {QByteArray("bad!")}), Kind::futureBundle},
    DecodeCase{"EmptyBundle", bundle(1), QList<OSCMessage>{}},
    DecodeCase{"BundleOfEmptyBundles", bundle(1, {bundle(1), bundle(1)}), QList<OSCMessage>{}},
    DecodeCase{"BundleWithoutTimeTag", str("#bundle") + i32(0), Kind::malformed},
    DecodeCase{"BundleFlattenedDepthFirst",
               bundle(1, {message("/1"), bundle(1, {message("/2"), bundle(1, {message("/3")})}), message("/4")}),
               cues({"/1", "/2", "/3", "/4"})},
    DecodeCase{"BundleOf128", bundle(1, oneMessageElements(128)), numberedCues(128)},
    DecodeCase{"BundleOf129", bundle(1, oneMessageElements(129)), Kind::limit},
    DecodeCase{"LimitBeforeLaterMalformedElement", bundle(1, oneMessageElements(129) + QList<QByteArray>{"bad!"}),
               Kind::limit},
    DecodeCase{"MalformedMessageIsNotCountedFirst", bundle(1, oneMessageElements(128) + QList<QByteArray>{"bad!"}),
               Kind::malformed},
    DecodeCase{"MessageInEightBundles", nested(8, message("/deep")), cues({"/deep"})},
    DecodeCase{"MessageInNineBundles", nested(9, message("/deep")), Kind::limit},
    DecodeCase{"EmptyBundleAtDepthNine", nested(8, bundle(1, {bundle(1)})), Kind::limit},
    DecodeCase{"ElementSizeZero", bundle(1) + i32(0), Kind::malformed},
    DecodeCase{"ElementSizeTopBit", bundle(1) + be(0x80000004, 4) + message("/a"), Kind::malformed},
    DecodeCase{"ElementLargerThanRest", bundle(1) + be(12, 4) + message("/a"), Kind::malformed},
    DecodeCase{"ElementSizeNotMultipleOfFour", bundle(1) + be(6, 4) + message("/a").left(6) + zeros(2), Kind::malformed},
    DecodeCase{"ElementsDoNotTileTheBundle", bundle(1, {message("/a")}) + be(2, 4), Kind::malformed},
    DecodeCase{"NoPartialResult", bundle(1, {message("/a"), message("/b", ",x")}), Kind::unsupportedType},
    DecodeCase{"BundleMarkerIsNotAnAddress", message("#bundle"), Kind::malformed},
    DecodeCase{"NearBundleMarker", message("#bundlex"), Kind::malformed}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(OSCClock, FormsTheClockFromNow) {
    // Half a second after whole seconds is half the fraction scale.
    EXPECT_EQ(decode(bundle(nowClock + secondUnits / 2, {message("/a")}), now.addMSecs(500)), Outcome(cues({"/a"})));
    // At 500 ms the fraction is 2^31. A tag equal to it is due, so one unit more is the smallest
    // step that must count as future.
    EXPECT_EQ(decode(bundle(nowClock + secondUnits / 2 + 1, {message("/a")}), now.addMSecs(500)),
              Outcome(Kind::futureBundle));
    // Before 1900 no clock can be formed, whatever the datagram holds.
    EXPECT_EQ(decode(message("/a"), QDateTime(QDate(1899, 12, 31), QTime(23, 59), Qt::UTC)), Outcome(Kind::malformed));
    // A default-constructed QDateTime is invalid, so it gives no clock either, even though a plain
    // message has no time tag to compare.
    EXPECT_EQ(decode(message("/a"), QDateTime()), Outcome(Kind::malformed));
    const QDateTime start1900(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(decode(bundle(0, {message("/a")}), start1900), Outcome(cues({"/a"})));
    // The clock is 0 at this moment. The later tag is a whole second because tag 1, one unit
    // later, would mean immediate and be accepted.
    EXPECT_EQ(decode(bundle(secondUnits, {message("/a")}), start1900), Outcome(Kind::futureBundle));
}

// Tags and clock are compared by their wrapped difference. Ten seconds into the new era the clock
// reads 10, and a tag of 2^32 - 1 seconds is 11 seconds older, since 10 - (2^32 - 1) is 11 modulo
// 2^32.
TEST(OSCClock, WrapsAtTheEraBoundary) {
    // 2036-02-07 06:28:16 UTC is 2^32 s after 1900: the clock starts again at 0.
    const QDateTime eraEnd = QDateTime::fromSecsSinceEpoch((1ll << 32) - ntpOffset, Qt::UTC);
    EXPECT_EQ(decode(bundle(10 * secondUnits, {message("/a")}), eraEnd.addSecs(10)), Outcome(cues({"/a"})));
    EXPECT_EQ(decode(bundle(11 * secondUnits, {message("/a")}), eraEnd.addSecs(10)), Outcome(Kind::futureBundle));
    // A tag from just before the boundary is a few seconds old, not 136 years in the future.
    EXPECT_EQ(decode(bundle(0xFFFFFFFFull << 32, {message("/a")}), eraEnd.addSecs(10)), Outcome(cues({"/a"})));
}

// A precise moment, 2026-03-14 12:00:00.123456789 UTC, and its NTP stamp worked out by hand:
// 0.123456789 s × 2^32 = 530,242,871.96…, truncated.
const OSC::SystemTime preciseNow =
    OSC::SystemTime(std::chrono::seconds(nowSeconds) + std::chrono::nanoseconds(123456789));
// Truncating matters: rounding up would give 530242872, the very stamp that the case one unit
// later expects to be in the future.
constexpr quint64 preciseClock = nowClock + 530242871;
// 2^32 / 10^6 is about 4294.97. Rounding up makes each offset slightly longer than its name says:
// three microseconds become 12885 units.
constexpr qint64 microsecondUnits = 4295; // one microsecond, rounded up

struct PreciseCase {
    const char* name;
    qint64 tagOffset; // from preciseClock, in 2^-32 s
    bool due;
};

class OSCPreciseClock : public ::testing::TestWithParam<PreciseCase> {};

// A sender that stamps a bundle with its current time a moment before the receiver reads its clock: the bundle is
// due, however little earlier the stamp is.
TEST_P(OSCPreciseClock, ComparesTagsWithNowAtFullPrecision) {
    const auto& c = GetParam();
    // The cast turns a negative offset into its value modulo 2^64, so adding it subtracts: an
    // offset of -1 gives preciseClock - 1.
    const QByteArray datagram = bundle(preciseClock + static_cast<quint64>(c.tagOffset), {message("/a")});
    const auto decoded = OSC::decode(datagram, preciseNow);
    if (c.due) {
        ASSERT_TRUE(std::holds_alternative<QList<OSCMessage>>(decoded));
        EXPECT_EQ(std::get<QList<OSCMessage>>(decoded), cues({"/a"}));
    } else {
        ASSERT_TRUE(std::holds_alternative<OSCError>(decoded));
        EXPECT_EQ(std::get<OSCError>(decoded).kind(), Kind::futureBundle);
    }
    // The throwing form agrees.
    try {
        EXPECT_EQ(OSC::messages(datagram, preciseNow).size(), c.due ? 1 : 0);
        // Reached only when nothing was thrown. A future bundle wrongly returned as an empty list
        // would pass the size check above but fail here.
        EXPECT_TRUE(c.due);
    } catch (const OSCError& error) {
        EXPECT_FALSE(c.due);
        EXPECT_EQ(error.kind(), Kind::futureBundle);
    }
}

// These cases register as Tags/OSCPreciseClock, so the plain tests below can use the same suite
// name without sharing the fixture.
INSTANTIATE_TEST_SUITE_P(Tags, OSCPreciseClock,
                         ::testing::Values(PreciseCase{"AtNow", 0, true}, PreciseCase{"OneUnitEarlier", -1, true},
                                           PreciseCase{"OneUnitLater", 1, false},
                                           PreciseCase{"ThreeMicrosecondsEarlier", -3 * microsecondUnits, true},
                                           PreciseCase{"ThreeMicrosecondsLater", 3 * microsecondUnits, false},
                                           PreciseCase{"HalfAMillisecondEarlier", -500 * microsecondUnits, true},
                                           PreciseCase{"HalfAMillisecondLater", 500 * microsecondUnits, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OSCPreciseClock, FormsTheStampToTheNanosecond) {
    EXPECT_EQ(OSC::ntpTime(preciseNow), preciseClock);
    EXPECT_EQ(OSC::ntpTime(OSC::SystemTime(std::chrono::seconds(nowSeconds))), nowClock);
    // 1900 is stamp 0; a nanosecond before it there is no stamp, and decoding refuses every datagram.
    const OSC::SystemTime start1900(-std::chrono::seconds(ntpOffset));
    EXPECT_EQ(OSC::ntpTime(start1900), 0u);
    EXPECT_EQ(OSC::ntpTime(start1900 - std::chrono::nanoseconds(1)), std::nullopt);
    // Even a message without a time tag is refused, because the clock is formed first.
    const auto decoded = OSC::decode(message("/a"), start1900 - std::chrono::nanoseconds(1));
    ASSERT_TRUE(std::holds_alternative<OSCError>(decoded));
    EXPECT_EQ(std::get<OSCError>(decoded).kind(), Kind::malformed);
    // The era wraps: 2^32 s after 1900 the stamp starts again at 0.
    EXPECT_EQ(OSC::ntpTime(start1900 + std::chrono::seconds(1ll << 32) + std::chrono::milliseconds(500)),
              secondUnits / 2);
}

// The millisecond form truncates now: a bundle stamped a few microseconds before a precise now looks future to it.
// That is why the receiver reads its clock at full precision.
TEST(OSCPreciseClock, TheMillisecondFormLosesTheStampsFraction) {
    // The tag's fraction is 530242871 - 12885 = 530229986. At 123 ms the clock's fraction is about
    // 528280977, so the tag looks future; at 124 ms it is about 532575944, and the tag is due.
    const QByteArray datagram = bundle(preciseClock - 3 * microsecondUnits, {message("/a")});
    EXPECT_EQ(decode(datagram, now.addMSecs(123)), Outcome(Kind::futureBundle));
    EXPECT_EQ(decode(datagram, now.addMSecs(124)), Outcome(cues({"/a"})));
}

// Length is counted in UTF-8 bytes, not characters. A slash, three letters and 63 emoji of four
// bytes make 1 + 3 + 252 = 256 and pass, though QString holds only 130 units; a fourth letter
// makes 257 and fails.
struct AddressCase {
    const char* name;
    QString text;
    bool isAddress;
};

class OSCAddressRule : public ::testing::TestWithParam<AddressCase> {};

TEST_P(OSCAddressRule, AcceptsOnlyLiteralAddresses) {
    const auto& c = GetParam();
    EXPECT_EQ(OSC::isAddress(c.text), c.isAddress);
    // The decoder applies the same rule to the address it receives.
    const QByteArray utf8 = c.text.toUtf8();
    // A NUL would end the address early inside the datagram, and a lone surrogate does not survive
    // conversion to UTF-8 and back. In both cases the decoder would see another text than
    // isAddress did.
    if (utf8.contains('\0') || QString::fromUtf8(utf8) != c.text)
        return; // not representable in a datagram
    const Outcome outcome = decode(message(utf8));
    EXPECT_EQ(std::holds_alternative<QList<OSCMessage>>(outcome), c.isAddress) << describe(outcome);
}

// Takes whole code points, which a single QChar cannot hold above U+FFFF; the emoji becomes a
// surrogate pair.
QString scalars(std::u32string_view text) {
    return QString::fromUcs4(text.data(), text.size());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, OSCAddressRule, ::testing::Values(
    AddressCase{"SlashAlone", "/", true},
    AddressCase{"Ordinary", "/Keynote/next-slide_2.0", true},
    AddressCase{"PrintableAscii", "/!\"$%&'()+-.:;<=>@\\^_`|~", true},
    AddressCase{"NonAscii", QStringLiteral("/bühne/日本/–"), true},
    AddressCase{"Emoji", scalars(U"/\U0001F3AC"), true},
    AddressCase{"PrivateUse", scalars(U"/\uE000"), true},
    AddressCase{"Empty", "", false},
    AddressCase{"NoLeadingSlash", "cue/1", false},
    AddressCase{"SlashWithCombiningMark", QStringLiteral("/\u0301"), false},
    AddressCase{"SlashWithJoiner", QStringLiteral("/\u200D"), false},
    AddressCase{"CombiningMarkLater", QStringLiteral("/e\u0301"), true},
    AddressCase{"Space", "/a b", false},
    AddressCase{"NoBreakSpace", QStringLiteral("/a\u00A0b"), false},
    AddressCase{"IdeographicSpace", QStringLiteral("/a\u3000b"), false},
    AddressCase{"LineSeparator", QStringLiteral("/a\u2028"), false},
    AddressCase{"ParagraphSeparator", QStringLiteral("/a\u2029"), false},
    AddressCase{"NextLine", QStringLiteral("/a\u0085"), false},
    AddressCase{"LineFeed", "/a\n", false},
    AddressCase{"CarriageReturn", "/a\r", false},
    AddressCase{"Tab", "/a\tb", false},
    AddressCase{"Delete", "/a\x7F", false},
    AddressCase{"Nul", QString(QChar(u'/')) + QChar(0), false},
    AddressCase{"ZeroWidthSpaceIsFormat", QStringLiteral("/a\u200Bb"), false},
    AddressCase{"SoftHyphenIsFormat", QStringLiteral("/a\u00ADb"), false},
    AddressCase{"ByteOrderMarkIsFormat", QStringLiteral("/\uFEFF"), false},
    AddressCase{"Hash", "/a#", false},
    AddressCase{"Asterisk", "/a*", false},
    AddressCase{"Comma", "/a,b", false},
    AddressCase{"Question", "/a?", false},
    AddressCase{"OpenBracket", "/a[", false},
    AddressCase{"CloseBracket", "/a]", false},
    AddressCase{"OpenBrace", "/a{", false},
    AddressCase{"CloseBrace", "/a}", false},
    AddressCase{"Ascii256Bytes", "/" + QString(255, 'a'), true},
    AddressCase{"Ascii257Bytes", "/" + QString(256, 'a'), false},
    AddressCase{"TwoByteScalars256", "/" + QString(1, 'a') + QString(127, QChar(0xE9)), true},
    AddressCase{"TwoByteScalars257", "/" + QString(2, 'a') + QString(127, QChar(0xE9)), false},
    AddressCase{"FourByteScalars", "/" + QString(3, 'a') + scalars(U"\U0001F3AC").repeated(63), true},
    AddressCase{"FourByteScalarsOver", "/" + QString(4, 'a') + scalars(U"\U0001F3AC").repeated(63), false},
    AddressCase{"LoneSurrogate", QString(QChar(u'/')) + QChar(0xD800), false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(OSCError, DescribesEachCaseWithItsRawValue) {
    const std::pair<Kind, const char*> texts[] = {{Kind::malformed, "Malformed OSC packet"},
                                                  {Kind::unsupportedType, "Unsupported OSC type tag"},
                                                  {Kind::futureBundle, "Future OSC bundle discarded"},
                                                  {Kind::limit, "OSC packet exceeds a parser limit"}};
    // Each error goes in twice, from separately built objects. A final size of 4 shows that equal
    // kinds hash and compare alike while different kinds stay apart.
    QSet<OSCError> distinct;
    for (const auto& [kind, text] : texts) {
        const OSCError error(kind);
        EXPECT_STREQ(error.what(), text);
        EXPECT_EQ(error.message(), QString::fromUtf8(text));
        EXPECT_EQ(OSCError::fromRawValue(QString::fromUtf8(text)), error);
        distinct.insert(error);
        distinct.insert(OSCError(kind));
    }
    EXPECT_EQ(distinct.size(), 4);
    EXPECT_EQ(OSCError::fromRawValue("Future OSC bundle discarded")->kind(), Kind::futureBundle);
    // Lookup needs the exact text: a lower-case first letter, an added full stop or an empty
    // string gives no error object.
    EXPECT_EQ(OSCError::fromRawValue("future OSC bundle discarded"), std::nullopt);
    EXPECT_EQ(OSCError::fromRawValue("Malformed OSC packet."), std::nullopt);
    EXPECT_EQ(OSCError::fromRawValue(""), std::nullopt);
}

TEST(OSCDecoder, ReadsOnlyTheDatagramItIsGiven) {
    // A message cut out of a larger buffer must not see the bytes after it.
    const QByteArray whole = message("/cue", ",i", i32(9));
    // fromRawData does not copy, so the missing integer still lies in memory right after the cut.
    // Of the 16 bytes, 12 remain: address and tags, which promise an integer. Reading past the end
    // would find 9 and succeed. The whole buffer must outlive both cuts.
    const QByteArray cut = QByteArray::fromRawData(whole.constData(), whole.size() - 4);
    EXPECT_EQ(decode(cut), Outcome(Kind::malformed));
    // Four bytes leave the address without its terminator, while the next byte in memory is that
    // very zero. A search for it that ignored the size would find it.
    const QByteArray terminatorCut = QByteArray::fromRawData(whole.constData(), 4);
    EXPECT_EQ(decode(terminatorCut), Outcome(Kind::malformed));
}

} // namespace
