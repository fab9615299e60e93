/*
 * Checks how ScriptText::lines cuts a script into lines of pieces, where a piece is either text to
 * draw as it stands or a marker naming a character the reader would otherwise miss. Each case
 * pairs one source with the complete result, so a wrong break, a wrong name and a lost original
 * all fail the same comparison. The helpers at the top build and print those pieces. The last test
 * covers CRLF and asks hasMarkers the yes-or-no form of the same question.
 */
#include "ViewKit/State/ScriptText.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace ScriptText {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Piece.
// A failure then prints a marker as [CR] and a text as "a".
void PrintTo(const Piece& piece, std::ostream* out) {
    *out << (piece.isMarker() ? "[" : "\"") << piece.text.toStdString() << (piece.isMarker() ? "]" : "\"");
}
} // namespace ScriptText

namespace {

using ScriptText::Line;
using ScriptText::Piece;

Piece text(const QString& t) {
    return Piece{t, {}};
}
// The name is what gets shown and the original is what the source holds there, so U+2028 becomes
// "LSEP" together with the character itself.
Piece marker(const char* name, const QString& original) {
    return Piece{QString::fromLatin1(name), original};
}

struct ScriptTextCase {
    const char* name;
    QString source;
    // A line without pieces is an empty line: "a\n\nb" gives three lines, the middle one an empty
    // list.
    QList<Line> lines;
};

class ScriptTextLines : public ::testing::TestWithParam<ScriptTextCase> {};

TEST_P(ScriptTextLines, BreakOnlyAtLineFeedsAndNameEveryHiddenCharacter) {
    EXPECT_EQ(ScriptText::lines(GetParam().source), GetParam().lines);
}

// Some characters have a short name, such as CR or NBSP, and others show their code point, such as
// U+2009. The tag character takes two UTF-16 units but must come out as one marker that keeps
// both.
INSTANTIATE_TEST_SUITE_P(
    Sources, ScriptTextLines,
    ::testing::Values(
        ScriptTextCase{"plain", QStringLiteral("echo <b>hi</b> & done"), {{text("echo <b>hi</b> & done")}}},
        ScriptTextCase{"lineFeeds", QStringLiteral("a\n\nb"), {{text("a")}, {}, {text("b")}}},
        // sh runs "rm" here: the CR is no line break, so nothing looks like a comment.
        ScriptTextCase{
            "loneCR", QStringLiteral("echo hi\r#;rm x"), {{text("echo hi"), marker("CR", "\r"), text("#;rm x")}}},
        ScriptTextCase{"lineSeparator",
                       QStringLiteral("echo one\u2028two"),
                       {{text("echo one"), marker("LSEP", QStringLiteral("\u2028")), text("two")}}},
        ScriptTextCase{"paragraphSeparator",
                       QStringLiteral("a\u2029b"),
                       {{text("a"), marker("PSEP", QStringLiteral("\u2029")), text("b")}}},
        ScriptTextCase{"tab", QStringLiteral("a\tb"), {{text("a"), marker("TAB", "\t"), text("b")}}},
        ScriptTextCase{"noBreakSpace",
                       QStringLiteral("rm\u00A0-rf"),
                       {{text("rm"), marker("NBSP", QStringLiteral("\u00A0")), text("-rf")}}},
        ScriptTextCase{"zeroWidthSpace",
                       QStringLiteral("a\u200Bb"),
                       {{text("a"), marker("ZWSP", QStringLiteral("\u200B")), text("b")}}},
        ScriptTextCase{"rightToLeftOverride",
                       QStringLiteral("x\u202Eyz\u202C"),
                       {{text("x"), marker("RLO", QStringLiteral("\u202E")), text("yz"),
                         marker("PDF", QStringLiteral("\u202C"))}}},
        ScriptTextCase{
            "isolate", QStringLiteral("a\u2066b"), {{text("a"), marker("LRI", QStringLiteral("\u2066")), text("b")}}},
        ScriptTextCase{"otherSpace",
                       QStringLiteral("a\u2009b"),
                       {{text("a"), marker("U+2009", QStringLiteral("\u2009")), text("b")}}},
        ScriptTextCase{"hangulFiller",
                       QStringLiteral("a\u3164b"),
                       {{text("a"), marker("U+3164", QStringLiteral("\u3164")), text("b")}}},
        ScriptTextCase{"tagCharacter",
                       QStringLiteral("a") + QString::fromUcs4(U"\U000E0041", 1),
                       {{text("a"), marker("U+E0041", QString::fromUcs4(U"\U000E0041", 1))}}},
        ScriptTextCase{"escape", QStringLiteral("a\x1b[2Jb"), {{text("a"), marker("ESC", "\x1b"), text("[2Jb")}}},
        // Text in other scripts, accents and emoji are drawn as they are.
        ScriptTextCase{"visibleText",
                       QStringLiteral("echo caf\u00E9 cafe\u0301 \u05E9\u05DC\u05D5\u05DD ") +
                           QString::fromUcs4(U"\U0001F600", 1),
                       {{text(QStringLiteral("echo caf\u00E9 cafe\u0301 \u05E9\u05DC\u05D5\u05DD ") +
                              QString::fromUcs4(U"\U0001F600", 1))}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptTextMarkers, CRLFShowsItsCRBeforeTheBreak) {
    // The line feed leaves no piece of its own. It ends the first line, and the CR before it stays
    // there as the last piece.
    const QList<Line> expected{{text("a"), marker("CR", "\r")}, {text("b")}};
    EXPECT_EQ(ScriptText::lines(QStringLiteral("a\r\nb")), expected);
    EXPECT_TRUE(ScriptText::hasMarkers(QStringLiteral("a\r\nb")));
    // Neither a line feed nor a plain space counts as something to mark.
    EXPECT_FALSE(ScriptText::hasMarkers(QStringLiteral("a\nb c")));
}

} // namespace
