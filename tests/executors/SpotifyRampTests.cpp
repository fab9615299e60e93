#include "Executors/SpotifyRamp.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

std::vector<int> volumes(const std::vector<SpotifyRamp::Step>& steps) {
    std::vector<int> out;
    for (const auto& step : steps)
        out.push_back(step.volume);
    return out;
}

struct RampCase {
    const char* name;
    int from;
    int to;
    int tenths;
    std::vector<int> expected; // empty: not listed, only the shape is checked
    std::size_t sent;
    int firstTick;
    int lastTick;
};

class RampPlan : public ::testing::TestWithParam<RampCase> {};

TEST_P(RampPlan, SendsOnlyChangedEasedValuesAndEndsOnTarget) {
    const auto& c = GetParam();
    const auto steps = SpotifyRamp::plan(c.from, c.to, c.tenths);
    if (!c.expected.empty()) {
        EXPECT_EQ(volumes(steps), c.expected);
    }
    ASSERT_EQ(steps.size(), c.sent);
    if (steps.empty())
        return;
    EXPECT_EQ(steps.front().tick, c.firstTick);
    EXPECT_EQ(steps.back().tick, c.lastTick);
    EXPECT_LE(steps.back().tick, c.tenths * 2); // never past the end instant
    EXPECT_EQ(steps.back().volume, c.to);
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GT(steps[i].tick, steps[i - 1].tick);
        EXPECT_NE(steps[i].volume, steps[i - 1].volume);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RampPlan,
    ::testing::Values(RampCase{"UpFullScaleOneSecond",
                               0,
                               100,
                               10,
                               {1, 2, 5, 10, 15, 21, 27, 35, 42, 50, 58, 65, 73, 79, 85, 90, 95, 98, 99, 100},
                               20,
                               1,
                               20},
                      RampCase{"DownFullScaleOneSecond",
                               100,
                               0,
                               10,
                               {99, 98, 95, 90, 85, 79, 73, 65, 58, 50, 42, 35, 27, 21, 15, 10, 5, 2, 1, 0},
                               20,
                               1,
                               20},
                      RampCase{"UpToSixtyOverThreeSeconds", 0, 60, 30, {}, 48, 4, 57},
                      RampCase{"SameVolumeSendsNothing", 40, 40, 10, {}, 0, 0, 0},
                      RampCase{"RecoveryOverTwoTenths", 20, 60, 2, {26, 40, 54, 60}, 4, 1, 4}),
    [](const auto& info) { return info.param.name; });

TEST(SpotifyRamp, HalfwayTickGivesTheMidpoint) {
    EXPECT_EQ(SpotifyRamp::value(0, 100, SpotifyRamp::progress(500ms, 10)), 50);
    EXPECT_EQ(SpotifyRamp::value(0, 60, SpotifyRamp::progress(1500ms, 30)), 30);
}

TEST(SpotifyRamp, ProgressIsCappedAndReadFromElapsedTime) {
    EXPECT_DOUBLE_EQ(SpotifyRamp::progress(0ms, 10), 0.0);
    EXPECT_DOUBLE_EQ(SpotifyRamp::progress(250ms, 10), 0.25);
    EXPECT_DOUBLE_EQ(SpotifyRamp::progress(1s, 10), 1.0);
    EXPECT_DOUBLE_EQ(SpotifyRamp::progress(1730ms, 10), 1.0);
    EXPECT_DOUBLE_EQ(SpotifyRamp::progress(2500ms, 30), 2.5 / 3.0);
}

TEST(SpotifyRamp, LateWakeUpSkipsValuesInsteadOfStretching) {
    // A wake-up at 450 ms instead of 50 ms sends the value due at the ninth tick, skipping the eight before it.
    const double late = SpotifyRamp::progress(450ms, 10);
    EXPECT_EQ(SpotifyRamp::value(0, 100, late), 42);
    EXPECT_EQ(SpotifyRamp::plan(0, 100, 10)[8], (SpotifyRamp::Step{9, 42}));
}

TEST(SpotifyRamp, NextStepNeverOvershootsTheEnd) {
    EXPECT_EQ(SpotifyRamp::untilNextStep(0ms, 10), 50ms);
    EXPECT_EQ(SpotifyRamp::untilNextStep(970ms, 10), 30ms);
    EXPECT_EQ(SpotifyRamp::untilNextStep(1s, 10), 0ms);
    EXPECT_EQ(SpotifyRamp::untilNextStep(1200ms, 10), 0ms);
    // A length that is not a whole number of ticks still ends on its instant.
    const auto steps = SpotifyRamp::plan(0, 10, 1);
    EXPECT_EQ(steps.back(), (SpotifyRamp::Step{2, 10}));
}

struct CorrectionCase {
    int target;
    int actual;
    std::optional<int> expected;
};

class VolumeCorrection : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(VolumeCorrection, StepsOncePastTheTargetWithinRange) {
    const auto& c = GetParam();
    EXPECT_EQ(SpotifyRamp::correction(c.target, c.actual), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Examples, VolumeCorrection,
                         ::testing::Values(CorrectionCase{50, 49, 51}, CorrectionCase{50, 51, 49},
                                           CorrectionCase{50, 48, std::nullopt}, CorrectionCase{100, 99, std::nullopt},
                                           CorrectionCase{0, 1, std::nullopt}, CorrectionCase{0, 0, std::nullopt},
                                           CorrectionCase{99, 100, 98}, CorrectionCase{1, 0, 2}),
                         [](const auto& info) {
                             return "Target" + std::to_string(info.param.target) + "Reads" +
                                    std::to_string(info.param.actual);
                         });

TEST(SpotifyRamp, ValidVolumeBounds) {
    EXPECT_TRUE(SpotifyRamp::isValidVolume(0));
    EXPECT_TRUE(SpotifyRamp::isValidVolume(100));
    EXPECT_FALSE(SpotifyRamp::isValidVolume(-1));
    EXPECT_FALSE(SpotifyRamp::isValidVolume(101));
}

} // namespace
