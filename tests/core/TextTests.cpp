#include "VarnelCore/Text.hpp"

#include <gtest/gtest.h>

TEST(Text, CountsUtf8BytesNotCodeUnits) {
    EXPECT_EQ(Text::utf8Length(QStringLiteral("a–b")), 5); // en dash is three bytes
    EXPECT_EQ(Text::utf8Length(QString::fromUcs4(U"\U0001F600", 1)), 4);
}

TEST(Text, TrimsWhiteSpaceAndLineBreaksAtBothEnds) {
    EXPECT_EQ(Text::trimmed(QStringLiteral(" \t\n\u00A0/cue\u2028\r ")), QStringLiteral("/cue"));
    EXPECT_EQ(Text::trimmed(QStringLiteral("a b")), QStringLiteral("a b"));
    EXPECT_EQ(Text::trimmed(QStringLiteral(" \n ")), QString());
}

TEST(Text, CutsOnWholeCharacters) {
    const QString accented = QStringLiteral("e\u0301e\u0301"); // two characters, four code units
    EXPECT_EQ(Text::characterCount(accented), 2);
    EXPECT_EQ(Text::prefixCharacters(accented, 1), QStringLiteral("e\u0301"));
    EXPECT_EQ(Text::prefixCharacters(accented, 5), accented);
    EXPECT_EQ(Text::prefixUtf8Bytes(accented, 3), QStringLiteral("e\u0301"));
    EXPECT_EQ(Text::prefixUtf8Bytes(accented, 2), QString());
}

TEST(Text, ComparesCanonically) {
    EXPECT_TRUE(Text::canonicallyEqual(QStringLiteral("\u00E9"), QStringLiteral("e\u0301")));
    EXPECT_FALSE(Text::canonicallyEqual(QStringLiteral("e"), QStringLiteral("\u00E9")));
}

struct Utf8Case {
    const char* name;
    QByteArray bytes;
    bool valid;
};

class Utf8Validation : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validation, AcceptsOnlyWellFormedUtf8) {
    const auto& c = GetParam();
    EXPECT_EQ(Text::isValidUtf8(c.bytes.constData(), c.bytes.size()), c.valid);
}

INSTANTIATE_TEST_SUITE_P(Text, Utf8Validation,
                         ::testing::Values(Utf8Case{"ascii", "/cue", true}, Utf8Case{"enDash", "\xE2\x80\x93", true},
                                           Utf8Case{"emoji", "\xF0\x9F\x98\x80", true},
                                           Utf8Case{"bom", "\xEF\xBB\xBF/", true},
                                           Utf8Case{"truncated", "\xE2\x80", false},
                                           Utf8Case{"overlong", "\xC0\xAF", false},
                                           Utf8Case{"surrogate", "\xED\xA0\x80", false},
                                           Utf8Case{"beyondUnicode", "\xF4\x90\x80\x80", false},
                                           Utf8Case{"loneContinuation", "\x80", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TokenCase {
    const char* name;
    QString query;
    QStringList tokens;
};

class SearchTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(SearchTokens, SplitsAtAnyWhiteSpace) {
    EXPECT_EQ(Text::searchTokens(GetParam().query), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Text, SearchTokens,
    ::testing::Values(TokenCase{"empty", QString(), {}}, TokenCase{"blanksOnly", QStringLiteral("   \t "), {}},
                      TokenCase{"runsOfBlanks", QStringLiteral("stop   keynote"), {"stop", "keynote"}},
                      TokenCase{"noBreakAndIdeographicSpace", QStringLiteral(" a\u00A0b\u3000c\n"), {"a", "b", "c"}},
                      TokenCase{"beyondBmp", QStringLiteral("\U0001F600 x"), {QStringLiteral("\U0001F600"), "x"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ContainsCase {
    const char* name;
    QString text;
    QString query;
    bool contained;
};

class EveryToken : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(EveryToken, IgnoresCaseAndDiacriticsAndWordOrder) {
    EXPECT_EQ(Text::containsEveryWord(GetParam().text, GetParam().query), GetParam().contained);
}

INSTANTIATE_TEST_SUITE_P(
    Text, EveryToken,
    ::testing::Values(
        ContainsCase{"noWords", QStringLiteral("Anything"), QStringLiteral("  "), true},
        ContainsCase{"caseless", QStringLiteral("Photo Editor"), QStringLiteral("EDIT photo"), true},
        ContainsCase{"accentInText", QStringLiteral("Caf\u00E9 Lights"), QStringLiteral("cafe"), true},
        ContainsCase{"accentInQuery", QStringLiteral("Cafe"), QStringLiteral("CAF\u00C9"), true},
        ContainsCase{"decomposedText", QStringLiteral("Re\u0301sume\u0301"), QStringLiteral("resume"), true},
        ContainsCase{"oneWordMissing", QStringLiteral("Photo Editor"), QStringLiteral("photo zzz"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Text, OrdersNamesAsAFileBrowserDoes) {
    EXPECT_LT(Text::localizedCompare(QStringLiteral("Deck 2"), QStringLiteral("deck 10")), 0);
    EXPECT_GT(Text::localizedCompare(QStringLiteral("App 10"), QStringLiteral("App 9")), 0);
    EXPECT_LT(Text::localizedCompare(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
    EXPECT_EQ(Text::localizedCompare(QStringLiteral("Keynote"), QStringLiteral("keynote")), 0);
}

TEST(Text, LocalizedContainmentIgnoresCaseAndDiacriticsInBothTexts) {
    EXPECT_TRUE(Text::localizedContains(QStringLiteral("Caf\u00E9 Lights"), QStringLiteral("CAFE")));
    EXPECT_TRUE(Text::localizedContains(QStringLiteral("Cafe Lights"), QStringLiteral("caf\u00E9")));
    // Decomposed and precomposed forms are one letter.
    EXPECT_TRUE(Text::localizedContains(QStringLiteral("Cafe\u0301"), QStringLiteral("caf\u00E9")));
    EXPECT_TRUE(Text::localizedContains(QStringLiteral("anything"), QString()));
    EXPECT_FALSE(Text::localizedContains(QStringLiteral("Cafe"), QStringLiteral("Cafes")));
}

struct DiacriticsCase {
    const char* name;
    QString text;
    QString stripped;
};

class Diacritics : public ::testing::TestWithParam<DiacriticsCase> {};

// Only the runs of other characters than ASCII are decomposed and folded: a mark after an ASCII letter, a letter
// that decomposes or folds to one, and letters with no plain base must come out as if the whole text were done at once.
TEST_P(Diacritics, AreDroppedFromEveryLetterWhereverItStands) {
    const QString& text = GetParam().text;
    EXPECT_EQ(Text::withoutDiacritics(text), GetParam().stripped);
    QString whole;
    for (const char32_t scalar : text.normalized(QString::NormalizationForm_D).toUcs4()) {
        if (QChar::category(scalar) != QChar::Mark_NonSpacing)
            whole += QString::fromUcs4(&scalar, 1);
    }
    EXPECT_EQ(Text::withoutDiacritics(text), whole.normalized(QString::NormalizationForm_C));
    EXPECT_EQ(Text::searchForm(text), whole.normalized(QString::NormalizationForm_C).toCaseFolded());
}

INSTANTIATE_TEST_SUITE_P(
    Text, Diacritics,
    ::testing::Values(
        DiacriticsCase{"ascii", QStringLiteral("echo 'house 40' | nc lights"),
                       QStringLiteral("echo 'house 40' | nc lights")},
        DiacriticsCase{"precomposed", QStringLiteral("# Caf\u00E9 lights"), QStringLiteral("# Cafe lights")},
        DiacriticsCase{"markAfterAscii", QStringLiteral("Cafe\u0301 re\u0301sume\u0301"),
                       QStringLiteral("Cafe resume")},
        DiacriticsCase{"overlayOnAscii", QStringLiteral("a <\u0338 b"), QStringLiteral("a < b")},
        DiacriticsCase{"decomposesToAscii", QStringLiteral("5 \u212B wide"), QStringLiteral("5 A wide")},
        DiacriticsCase{"hangulStaysWhole", QStringLiteral("\uD55C\uAE00 cue"), QStringLiteral("\uD55C\uAE00 cue")},
        DiacriticsCase{"beyondBmp", QStringLiteral("x\U0001D400\u0301y"), QStringLiteral("x\U0001D400y")},
        DiacriticsCase{"noPlainBase", QStringLiteral("\u00F8 \u00DF"), QStringLiteral("\u00F8 \u00DF")},
        DiacriticsCase{"foldsToAscii", QStringLiteral("CUE 3 \u212A \u0130\u00C9"), QStringLiteral("CUE 3 K IE")}),
    [](const auto& info) { return std::string(info.param.name); });
