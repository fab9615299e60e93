#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include "Platform/ProductPermissions.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Sleep.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Target = ProductPermissions::Target;
using Status = ProductPermissions::Status;

const QString spotifyID = QStringLiteral("com.spotify.client");
const QString keynoteID = QStringLiteral("com.apple.iWork.Keynote");

std::optional<Status> statusOf(const ProductPermissions& permissions, Target target) {
    const auto entry = permissions.statuses().find(target);
    if (entry == permissions.statuses().end())
        return std::nullopt;
    return entry->second;
}

bool settles(const ProductPermissions& permissions, Target target) {
    return waitUntil([&] { return statusOf(permissions, target) != Status::checking(); });
}

class ProductPermissionsTest : public testing::Test {
protected:
    ~ProductPermissionsTest() override {
        // Queue jobs a test left running would stop virtual time for the tests after it.
        waitUntil([] { return SerialQueue::jobsInFlight() == 0; });
    }
    FakeDesktop desktop;
};

TEST_F(ProductPermissionsTest, NothingIsAskedBeforeTheFirstRefresh) {
    const ProductPermissions& permissions = ProductPermissions::shared();
    EXPECT_EQ(&permissions, &ProductPermissions::shared());
    EXPECT_FALSE(permissions.accessibility());
    EXPECT_FALSE(permissions.isAccessibilityChecked());
    EXPECT_TRUE(permissions.statuses().empty());
    EXPECT_EQ(permissions.summary(), "Check in Settings");
    EXPECT_TRUE(desktop.appleEvents().permissionQueries().isEmpty());
}

TEST_F(ProductPermissionsTest, RefreshReadsTrustEachTimeAndAnswersNotRunningWithoutAsking) {
    desktop.accessibility().setTrusted(true);
    desktop.workspace().addRunning(keynoteID);
    desktop.appleEvents().setAutomationPermission(keynoteID, 0);
    ProductPermissions permissions;
    int trustChanges = 0;
    QObject::connect(&permissions, &ProductPermissions::accessibilityChanged, [&] { ++trustChanges; });

    permissions.refresh();
    EXPECT_TRUE(permissions.accessibility());
    EXPECT_TRUE(permissions.isAccessibilityChecked());
    EXPECT_EQ(statusOf(permissions, Target::spotify), Status::appNotRunning());
    EXPECT_EQ(statusOf(permissions, Target::keynote), Status::checking());
    EXPECT_EQ(permissions.summary(), "Checking\u2026");

    ASSERT_TRUE(settles(permissions, Target::keynote));
    EXPECT_EQ(statusOf(permissions, Target::keynote), Status::allowed());
    EXPECT_EQ(permissions.summary(), "1 of 2 confirmed allowed");
    EXPECT_EQ(desktop.appleEvents().permissionQueries(), QStringList{keynoteID});

    desktop.accessibility().setTrusted(false);
    permissions.refresh();
    EXPECT_FALSE(permissions.accessibility());
    EXPECT_TRUE(permissions.isAccessibilityChecked());
    EXPECT_EQ(trustChanges, 2);
    ASSERT_TRUE(settles(permissions, Target::keynote));
}

struct CodeCase {
    qint32 code;
    Status status;
    const char* label;
};

class ConsentCode : public ProductPermissionsTest, public testing::WithParamInterface<CodeCase> {};

TEST_P(ConsentCode, MapsToItsStatusAndLabel) {
    desktop.workspace().addRunning(spotifyID);
    desktop.appleEvents().setAutomationPermission(spotifyID, GetParam().code);
    ProductPermissions permissions;
    permissions.check(Target::spotify, true);
    ASSERT_TRUE(settles(permissions, Target::spotify));
    EXPECT_EQ(statusOf(permissions, Target::spotify), GetParam().status);
    EXPECT_EQ(statusOf(permissions, Target::spotify)->label(), QString::fromUtf8(GetParam().label));
    EXPECT_EQ(statusOf(permissions, Target::keynote), std::nullopt);
    EXPECT_EQ(desktop.appleEvents().permissionQueries(), QStringList{spotifyID + " (asking)"});
}

INSTANTIATE_TEST_SUITE_P(ProductPermissions, ConsentCode,
                         testing::Values(CodeCase{0, Status::allowed(), "Allowed"},
                                         CodeCase{-1744, Status::needsApproval(), "Approval needed"},
                                         CodeCase{-1743, Status::denied(), "Denied in macOS"},
                                         CodeCase{-600, Status::appNotRunning(), "Open the app, then refresh"},
                                         CodeCase{-1712, Status::unavailable(-1712), "Status unavailable (-1712)"},
                                         CodeCase{-50, Status::unavailable(-50), "Status unavailable (-50)"}),
                         [](const auto& info) { return "code" + std::to_string(-info.param.code); });

TEST(ProductPermissionsStatus, UnavailableCompareTheirCodes) {
    EXPECT_EQ(Status::unavailable(-1712), Status::fromCode(-1712));
    EXPECT_NE(Status::unavailable(-1712), Status::unavailable(-1713));
    EXPECT_EQ(Status::checking().label(), "Checking\u2026");
    EXPECT_EQ(Status::timedOut().label(), "Status unknown \u00b7 macOS did not respond");
    EXPECT_TRUE(Status::denied().isProblem());
    EXPECT_TRUE(Status::needsApproval().isProblem());
    EXPECT_FALSE(Status::timedOut().isProblem());
}

struct SlowCase {
    bool prompt;
    std::chrono::seconds limit;
};

class SlowProbe : public ProductPermissionsTest, public testing::WithParamInterface<SlowCase> {};

TEST_P(SlowProbe, TimesOutOnTheClockAndTheLateAnswerStillCounts) {
    const auto limit = GetParam().limit;
    desktop.workspace().addRunning(keynoteID);
    desktop.appleEvents().setAutomationPermission(keynoteID, -1743);
    ProductPermissions permissions([](Target target) { return target == Target::keynote; },
                                   [limit](Target target, bool prompt) {
                                       blockingSleepFor(limit + 2s);
                                       return ProductPermissions::automationStatus(target, prompt);
                                   });
    permissions.check(Target::keynote, GetParam().prompt);
    ASSERT_TRUE(waitUntil([&] { return desktop.clock().blockedSleepers() == 1; }));

    desktop.clock().advance(limit - 1ms);
    EXPECT_EQ(statusOf(permissions, Target::keynote), Status::checking());
    desktop.clock().advance(1ms);
    EXPECT_EQ(statusOf(permissions, Target::keynote), Status::timedOut());
    EXPECT_EQ(permissions.summary(), "0 of 2 confirmed allowed");

    // Still in flight: neither a refresh nor a prompting request asks again.
    permissions.refresh();
    permissions.check(Target::keynote, true);
    EXPECT_EQ(statusOf(permissions, Target::keynote), Status::timedOut());

    desktop.clock().advance(2s);
    ASSERT_TRUE(waitUntil([&] { return statusOf(permissions, Target::keynote) == Status::denied(); }));
    EXPECT_EQ(desktop.appleEvents().permissionQueries(),
              QStringList{GetParam().prompt ? keynoteID + " (asking)" : keynoteID});
    // The finished probe's watchdog is gone: nothing overwrites the answer later.
    desktop.clock().advance(1min);
    EXPECT_EQ(statusOf(permissions, Target::keynote), Status::denied());
}

INSTANTIATE_TEST_SUITE_P(ProductPermissions, SlowProbe,
                         testing::Values(SlowCase{false, ProductPermissions::defaultRefreshTimeout},
                                         SlowCase{true, ProductPermissions::promptTimeout}),
                         [](const auto& info) { return info.param.prompt ? "prompting" : "silent"; });

TEST_F(ProductPermissionsTest, AProbeThatNeverAnswersHoldsUpOnlyItsTarget) {
    CancellationToken release;
    auto permissions = std::make_unique<ProductPermissions>([](Target) { return true; },
                                                            [release](Target target, bool prompt) {
                                                                if (target == Target::spotify)
                                                                    blockingSleepFor(24h, release);
                                                                return Status::fromCode(prompt ? -1712 : 0);
                                                            });
    permissions->refresh();
    ASSERT_TRUE(settles(*permissions, Target::keynote));
    EXPECT_EQ(statusOf(*permissions, Target::keynote), Status::allowed());

    desktop.clock().advance(3s);
    EXPECT_EQ(statusOf(*permissions, Target::spotify), Status::timedOut());
    EXPECT_EQ(permissions->summary(), "1 of 2 confirmed allowed");
    permissions->check(Target::spotify, true);
    EXPECT_EQ(statusOf(*permissions, Target::spotify), Status::timedOut());
    permissions->check(Target::keynote, true);
    ASSERT_TRUE(settles(*permissions, Target::keynote));
    EXPECT_EQ(statusOf(*permissions, Target::keynote), Status::unavailable(-1712));

    // The answer that comes after the checker is gone goes nowhere.
    permissions.reset();
    release.cancel();
    ASSERT_TRUE(waitUntil([] { return SerialQueue::jobsInFlight() == 0; }));
    drainMainThread();
}

} // namespace
