#include "Handoff/DisplayHandoff.hpp"

#include "Platform/Clock.hpp"
#include "Platform/Platform.hpp"

#include "HandoffTestSupport.hpp"

#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace std::chrono_literals;
using DisplayHandoff::Snapshot;

const QString failure =
    QStringLiteral("ZEDI was verified before policy restoration but could not be verified on both displays afterward.");
const QString steadyMark =
    QStringLiteral("After policy restoration · ZEDI foreground, control and exact output remained verified");
const Snapshot complete{true, true, true};

class VerificationTest : public ::testing::Test {
protected:
    FakeDesktop desktop;
    std::deque<Snapshot> samples;
    std::deque<bool> policy;
    std::vector<std::chrono::nanoseconds> sampledAt;
    std::shared_ptr<TransitionTiming> timing = std::make_shared<TransitionTiming>();
    CancellationToken token;
    std::function<void()> afterSample;

    std::optional<QString> verify() {
        const Instant start = platform().clock().now();
        DisplayHandoff::Operations operations;
        operations.snapshot = [this, start](bool includeControl) -> QCoro::Task<Snapshot> {
            EXPECT_TRUE(includeControl);
            sampledAt.push_back(platform().clock().now() - start);
            const Snapshot sample = takeFront(samples, complete);
            if (afterSample)
                afterSample();
            co_return sample;
        };
        operations.foregroundDescription = [] { return QStringLiteral("com.example.main PID 77, terminated=false"); };
        auto policyRestored = [this] { return takeFront(policy, true); };
        return runTask(DisplayHandoff::verifyAfterPolicyRelease(operations, timing, 50ms, policyRestored, token));
    }

    QStringList labels() const { return timingLabels(*timing); }
};

TEST_F(VerificationTest, threeCompleteSamplesInARowVerify) {
    EXPECT_EQ(verify(), std::nullopt);
    EXPECT_EQ(sampledAt, (std::vector<std::chrono::nanoseconds>{0ms, 50ms, 100ms}));
    EXPECT_EQ(labels(), QStringList{steadyMark});
}

TEST_F(VerificationTest, oneIncompleteSampleFailsWithoutAnotherSample) {
    // The main window came forward on the second sample.
    samples = {complete, Snapshot{false, false, true}, complete};
    EXPECT_EQ(verify(), failure);
    EXPECT_EQ(sampledAt.size(), 2u);
    EXPECT_EQ(labels(), QStringList{"After policy restoration · foreground com.example.main PID 77, "
                                    "terminated=false · control visible=false · exact output visible=true"});
}

TEST_F(VerificationTest, thePolicyTestFailsASampleWithEveryFlagSet) {
    policy = {true, true, false};
    EXPECT_EQ(verify(), failure);
    EXPECT_EQ(sampledAt.size(), 3u);
    EXPECT_EQ(labels(), QStringList{"After policy restoration · foreground com.example.main PID 77, "
                                    "terminated=false · control visible=true · exact output visible=true"});
}

TEST_F(VerificationTest, aCancellationDuringTheWaitEndsItWithoutAMark) {
    afterSample = [this] { token.cancel(); };
    EXPECT_EQ(verify(), QStringLiteral("The post-restoration verification was cancelled."));
    EXPECT_EQ(sampledAt.size(), 1u);
    EXPECT_TRUE(labels().isEmpty());
}

} // namespace
