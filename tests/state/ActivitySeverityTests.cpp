#include "Pages/Activity/State/ActivitySeverity.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using S = ActivitySeverity;

struct Line {
    const char16_t* text;
    S level;
    bool diagnostic;
    bool oscActivity;
};

void PrintTo(const Line& line, std::ostream* out) {
    *out << QString::fromUtf16(line.text).toStdString();
}

class LevelOfLine : public ::testing::TestWithParam<Line> {};

TEST_P(LevelOfLine, LevelModeAndCueTraffic) {
    const QString text = QString::fromUtf16(GetParam().text);
    EXPECT_EQ(ActivitySeverities::classify(text), GetParam().level);
    EXPECT_EQ(ActivitySeverities::isDiagnostic(text), GetParam().diagnostic);
    EXPECT_EQ(ActivitySeverities::isOSCActivity(text), GetParam().oscActivity);
}

// The rules' own corners, apart from any sentence the engine writes today.
INSTANTIATE_TEST_SUITE_P(
    Rules, LevelOfLine,
    ::testing::Values(
        Line{u"", S::info, false, false},
        // The error keyword needs its leading space.
        Line{u"Failed to do it", S::info, false, false}, Line{u"It FAILED here", S::error, false, false},
        Line{u"The request was DENIED", S::error, false, false}, Line{u"Server could not bind", S::error, false, false},
        Line{u"Server could not start", S::warning, false, false},
        Line{u"Address already in use", S::error, false, false},
        // Errors before warnings, warnings before successes.
        Line{u"Completed but skipped", S::warning, false, false},
        Line{u"Completed with denied access", S::error, false, false}, Line{u"completed x", S::success, false, false},
        Line{u" completed x", S::info, false, false}, Line{u"The window is visible", S::success, false, false},
        // Diagnostic lines are information whatever else they say.
        Line{u"Transition timing failed", S::info, true, false}, Line{u"saved x failed", S::info, true, false},
        Line{u"x saved y", S::info, false, false}, Line{u"Activation then foreground", S::info, true, false},
        Line{u"Activation\u00A0foreground", S::info, false, false},
        Line{u"Initial foreground \u00B7 Keynote", S::info, false, false},
        Line{u"a \u00B7 accepted=true", S::info, true, false}, Line{u"a \u00B7 ACCEPTED=true", S::info, true, false},
        Line{u"a · accepted=", S::info, true, false}, Line{u"a . accepted=true", S::info, false, false},
        Line{u"x window lifecycle \u00B7 y", S::info, false, false}, Line{u"ZEDI-FIRST denied", S::info, true, false},
        // Cue traffic is independent of the level.
        Line{u"/", S::info, false, true}, Line{u"/anything failed", S::error, false, true},
        Line{u"Unknown OSC address", S::warning, false, true}, Line{u"An unknown OSC address", S::info, false, false},
        Line{u"Two unmapped OSC", S::info, false, true}, Line{u" /leading blank", S::info, false, false}),
    [](const auto& info) { return caseName(info.index, QString::fromUtf16(info.param.text)); });

TEST(ActivitySeverity, TitlesRoundTripCaseSensitively) {
    for (const auto severity : allActivitySeverities)
        EXPECT_EQ(ActivitySeverities::fromRawValue(rawValue(severity)), severity);
    EXPECT_EQ(ActivitySeverities::fromRawValue(QStringLiteral("Information")), S::info);
    EXPECT_EQ(ActivitySeverities::fromRawValue(QStringLiteral("information")), std::nullopt);
    EXPECT_EQ(ActivitySeverities::fromRawValue(QStringLiteral("Info")), std::nullopt);
    EXPECT_EQ(ActivitySeverities::fromRawValue(QString()), std::nullopt);
}

TEST(ActivitySeverity, PresentationOfEachLevel) {
    struct Expected {
        S level;
        const char* title;
        const char* symbol;
        ActivityTone tone;
    };
    for (const auto& [level, title, symbol, tone] :
         {Expected{S::success, "Success", "emblem-ok", ActivityTone::success},
          Expected{S::warning, "Warning", "dialog-warning", ActivityTone::warning},
          Expected{S::error, "Error", "dialog-error", ActivityTone::error},
          Expected{S::info, "Information", "dialog-information", ActivityTone::secondaryLabel}}) {
        EXPECT_EQ(rawValue(level), QLatin1String(title));
        EXPECT_EQ(ActivitySeverities::symbolName(level), QLatin1String(symbol));
        EXPECT_EQ(ActivitySeverities::tone(level), tone);
    }
    EXPECT_EQ(std::vector(allActivitySeverities.begin(), allActivitySeverities.end()),
              (std::vector{S::success, S::warning, S::error, S::info}));
}

TEST(ActivitySeverity, LevelOfEveryCueStatus) {
    using St = CueActivity::Status;
    const std::map<St, S> expected{
        {St::received, S::info},     {St::running, S::info},       {St::completed, S::success},
        {St::failed, S::error},      {St::incomplete, S::warning}, {St::disabled, S::warning},
        {St::approval, S::warning},  {St::unknown, S::warning},    {St::skipped, S::warning},
        {St::cancelled, S::warning}, {St::blocked, S::warning}};
    ASSERT_EQ(expected.size(), allCueStatuses.size());
    for (const auto status : allCueStatuses)
        EXPECT_EQ(ActivitySeverities::of(status), expected.at(status)) << rawValue(status).toStdString();
}

} // namespace
