#include "Pages/Composer/State/ScriptSourceEdit.hpp"

#include <gtest/gtest.h>

namespace {

// As the approval views do: only a line feed breaks a line, and what shows as nothing has a visible stand-in.
TEST(ScriptSourceEdit, TheViewBreaksOnlyAtLineFeedsAndMarksWhatWouldNotShow) {
    EXPECT_EQ(ScriptSourceEdit::viewForm(QStringLiteral("a\r\nb\rc\u2029d\ne")),
              QStringLiteral("a\u23CE\nb\u23CEc\u25CCd\ne"));
    EXPECT_EQ(ScriptSourceEdit::viewForm(QStringLiteral("a\u00A0b\u2028c\td\u200Be")),
              QStringLiteral("a\u237Db\u25CCc\td\u25CCe"));
    EXPECT_EQ(ScriptSourceEdit::viewForm(QStringLiteral("echo caf\u00E9 \U0001F600")),
              QStringLiteral("echo caf\u00E9 \U0001F600"))
        << "letters, spaces and pictographs show as themselves";
    EXPECT_EQ(ScriptSourceEdit::viewForm(QStringLiteral("a\u0007b\u007Fc")), QStringLiteral("a\u2B1Ab\u2B1Ac"));
    EXPECT_TRUE(ScriptSourceEdit::isStandIn(QChar(u'\u23CE')));
    EXPECT_FALSE(ScriptSourceEdit::isStandIn(QChar(u'x')));
}

struct EditCase {
    const char* name;
    QString stored;
    qsizetype position; // in the view's text
    qsizetype removed;
    QString inserted;
    QString expected;
};

class ScriptSourceEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(ScriptSourceEdits, ChangeOnlyWhatTheUserChanged) {
    const auto& edit = GetParam();
    const QString result = ScriptSourceEdit::apply(edit.stored, edit.position, edit.removed, edit.inserted);
    EXPECT_EQ(result, edit.expected);
    // What is stored is what the view now shows.
    QString view = ScriptSourceEdit::viewForm(edit.stored);
    view.replace(edit.position, edit.removed, edit.inserted);
    EXPECT_EQ(ScriptSourceEdit::viewForm(result), view);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ScriptSourceEdits,
    ::testing::Values(
        EditCase{"typedAtTheEnd", QStringLiteral("one\r\ntwo\rthree"), 14, 0, QStringLiteral("!"),
                 QStringLiteral("one\r\ntwo\rthree!")},
        EditCase{"typedBetweenBreaks", QStringLiteral("a\rb\u2029c"), 2, 0, QStringLiteral("x"),
                 QStringLiteral("a\rxb\u2029c")},
        EditCase{"returnBeforeACR", QStringLiteral("a\rb"), 1, 0, QStringLiteral("\n"), QStringLiteral("a\n\rb")},
        EditCase{"returnAfterACRLF", QStringLiteral("a\r\nb"), 3, 0, QStringLiteral("\n"), QStringLiteral("a\r\n\nb")},
        EditCase{"deletingACRLF", QStringLiteral("a\r\nb"), 1, 2, QString(), QStringLiteral("ab")},
        EditCase{"deletingALoneCR", QStringLiteral("a\rb"), 1, 1, QString(), QStringLiteral("ab")},
        EditCase{"replacingAcrossACR", QStringLiteral("ab\rcd"), 1, 3, QStringLiteral("X"), QStringLiteral("aXd")},
        // Qt may report the whole text as changed: the characters that stayed keep their stored form.
        EditCase{"reportedTooWide", QStringLiteral("a\rb\r\nc"), 0, 6, QStringLiteral("a\u23CEbZ\u23CE\nc"),
                 QStringLiteral("a\rbZ\r\nc")},
        EditCase{"keptCharacters", QStringLiteral("x\u00A0y\u2028z"), 5, 0, QStringLiteral("!"),
                 QStringLiteral("x\u00A0y\u2028z!")},
        // A mark outside the basic plane is two units stored and one stand-in shown.
        EditCase{"afterAnAstralMark", QStringLiteral("a\U000E0041b"), 3, 0, QStringLiteral("!"),
                 QStringLiteral("a\U000E0041b!")},
        EditCase{"deletingAnAstralMark", QStringLiteral("a\U000E0041b"), 1, 1, QString(), QStringLiteral("ab")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
