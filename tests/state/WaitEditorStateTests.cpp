#include "Pages/Composer/State/WaitEditorState.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

namespace {

struct Entry {
    const char* name;
    const char* locale;
    QString text;
    // None: the entry is ignored.
    std::optional<qint64> tenths;
};

class WaitEntry : public ::testing::TestWithParam<Entry> {};

TEST_P(WaitEntry, ReadsSecondsInTheLocaleAndIgnoresTheRest) {
    const auto& param = GetParam();
    const QLocale locale(QString::fromLatin1(param.locale));
    EXPECT_EQ(WaitEditorState::parse(param.text, locale), param.tenths);

    WaitEditorState editor(std::nullopt, 37);
    editor.commit(param.text, locale);
    EXPECT_EQ(editor.tenths(), param.tenths.value_or(37));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, WaitEntry,
    ::testing::Values(Entry{"tenth", "en_US", "0.1", 1}, Entry{"halfUp", "en_US", "2.25", 23},
                      Entry{"minute", "en_US", "60", 600}, Entry{"spaced", "en_US", " 1.5 ", 15},
                      Entry{"tooShort", "en_US", "0.05", std::nullopt}, Entry{"tooLong", "en_US", "60.1", std::nullopt},
                      Entry{"negative", "en_US", "-1", std::nullopt}, Entry{"words", "en_US", "soon", std::nullopt},
                      Entry{"empty", "en_US", "", std::nullopt}, Entry{"infinite", "en_US", "inf", std::nullopt},
                      Entry{"notANumber", "en_US", "nan", std::nullopt},
                      // A comma is no decimal separator here, nor a grouping that turns 1,5 into 15.
                      Entry{"commaInEnglish", "en_US", "1,5", std::nullopt}, Entry{"commaInGerman", "de_DE", "1,5", 15},
                      Entry{"halfUpInGerman", "de_DE", "2,25", 23},
                      Entry{"pointInGerman", "de_DE", "2.5", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct Shown {
    const char* locale;
    qint64 tenths;
    QString text;
};

class WaitFormat : public ::testing::TestWithParam<Shown> {};

TEST_P(WaitFormat, ShowsOneFractionalDigit) {
    const auto& param = GetParam();
    EXPECT_EQ(WaitEditorState::format(param.tenths, QLocale(QString::fromLatin1(param.locale))), param.text);
}

INSTANTIATE_TEST_SUITE_P(Lengths, WaitFormat,
                         ::testing::Values(Shown{"en_US", 5, "0.5"}, Shown{"en_US", 600, "60.0"},
                                           Shown{"en_US", 37, "3.7"}, Shown{"de_DE", 5, "0,5"},
                                           Shown{"de_DE", 600, "60,0"}),
                         [](const auto& info) {
                             return caseName(QString::fromUtf8(info.param.locale)) + "_" +
                                    std::to_string(info.param.tenths);
                         });

TEST(WaitEditor, ANewWaitStartsAtFiveTenthsWithANewID) {
    WaitEditorState editor(std::nullopt);
    const auto step = editor.finished();
    ASSERT_NE(step.wait(), nullptr);
    EXPECT_EQ(step.wait()->tenths, 5);
    EXPECT_FALSE(step.id().isNull());
    EXPECT_NE(WaitEditorState(std::nullopt).finished().id(), step.id());
}

TEST(WaitEditor, AChangedWaitKeepsItsIDAndLength) {
    const SequenceStep existing = SequenceStep::Wait{.id = QUuid::createUuid(), .tenths = 37};
    WaitEditorState editor(existing);
    EXPECT_EQ(editor.text(QLocale(QStringLiteral("en_US"))), QStringLiteral("3.7"));
    EXPECT_EQ(editor.finished(), existing);
}

TEST(WaitEditor, TheStepperStaysWithinOneToSixHundredTenths) {
    WaitEditorState low(std::nullopt, 1);
    EXPECT_FALSE(low.canStep(-1));
    low.step(-1);
    EXPECT_EQ(low.tenths(), 1);
    low.step(+1);
    EXPECT_EQ(low.text(QLocale(QStringLiteral("en_US"))), QStringLiteral("0.2"));

    WaitEditorState high(std::nullopt, 600);
    EXPECT_FALSE(high.canStep(+1));
    high.step(+1);
    EXPECT_EQ(high.tenths(), 600);
    high.step(-1);
    EXPECT_EQ(high.tenths(), 599);
}

} // namespace
