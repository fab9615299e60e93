/*
 * Drives ProductPermissions, which keeps the accessibility state and a status for each target it
 * has checked. Tests inject two callables: one says whether a target's program runs, the other is
 * the probe, which works in the background while the status reads checking. Tests therefore wait
 * for a status to settle before they read the answer. Timeouts run on the fake desktop's clock,
 * which moves when a test advances it. A probe past its limit is shown as timed out, but its late
 * answer still replaces that status. The target called keynote is shown to the user as Impress.
 */
#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include "Platform/Permissions/ProductPermissions.hpp"
#include "Platform/Sleep.hpp"
#include "Runtime/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;

namespace {

using Target = ProductPermissions::Target;
using Status = ProductPermissions::Status;
using ProbeKind = ProductPermissions::ProbeKind;

// Empty means the target has no entry because it was not checked yet, which differs from a check
// that is still under way.
std::optional<Status> statusOf(const ProductPermissions& permissions, Target target) {
    const auto entry = permissions.statuses().find(target);
    if (entry == permissions.statuses().end())
        return std::nullopt;
    return entry->second;
}

// Anything but checking counts as settled, including a timeout and a target with no entry. Call it
// after a check has begun, or it succeeds at once.
bool settles(const ProductPermissions& permissions, Target target) {
    return waitUntil([&] { return statusOf(permissions, target) != Status::checking(); });
}

class ProductPermissionsTest : public testing::Test {
protected:
    // A destructor's body runs before its members are destroyed, so leftover jobs finish while the
    // fake desktop still exists.
    ~ProductPermissionsTest() override {
        // Queue jobs a test left running would stop virtual time for the tests after it.
        waitUntil([] { return SerialQueue::jobsInFlight() == 0; });
    }
    FakeDesktop desktop;
};

TEST_F(ProductPermissionsTest, NothingIsAskedBeforeTheFirstRefresh) {
    const ProductPermissions& permissions = ProductPermissions::shared();
    // This holds only while no test in the same process refreshes the shared instance; the other
    // tests here build their own objects.
    EXPECT_EQ(&permissions, &ProductPermissions::shared());
    EXPECT_FALSE(permissions.accessibility());
    EXPECT_FALSE(permissions.isAccessibilityChecked());
    EXPECT_TRUE(permissions.statuses().empty());
    EXPECT_EQ(permissions.summary(), "Check in Settings");
}

TEST_F(ProductPermissionsTest, RefreshReadsTrustEachTimeAndChecksSpotifyAndImpress) {
    desktop.accessibility().setEnabled(true);
    bool spotifyRuns = false;
    // The counters are atomic because probes raise them in the background while the test reads
    // them.
    std::atomic<int> spotifyProbes = 0;
    std::atomic<int> impressProbes = 0;
    // Impress is asked even while nothing runs: a closed LibreOffice's profile says whether it will accept.
    ProductPermissions permissions([&](Target target) { return target == Target::spotify && spotifyRuns; },
                                   [&](Target target, ProbeKind) {
                                       ++(target == Target::spotify ? spotifyProbes : impressProbes);
                                       return target == Target::spotify ? Status::allowed() : Status::acceptsAtStart();
                                   });
    int trustChanges = 0;
    QObject::connect(&permissions, &ProductPermissions::accessibilityChanged, [&] { ++trustChanges; });

    permissions.refresh();
    EXPECT_TRUE(permissions.accessibility());
    EXPECT_TRUE(permissions.isAccessibilityChecked());
    // With the player not running, refresh() sets this status itself, so there is nothing to wait
    // for. Impress goes through its probe and has to settle first.
    EXPECT_EQ(statusOf(permissions, Target::spotify), Status::appNotRunning());
    ASSERT_TRUE(settles(permissions, Target::keynote));
    EXPECT_EQ(statusOf(permissions, Target::keynote), Status::acceptsAtStart());
    const QString impress = QStringLiteral("Impress \u00b7 Not running \u00b7 will accept Quorvel when it starts");
    EXPECT_EQ(permissions.summary(), "Spotify \u00b7 Not running \u00b7 " + impress);
    EXPECT_EQ(spotifyProbes, 0);
    EXPECT_EQ(impressProbes, 1);

    spotifyRuns = true;
    permissions.refresh();
    // refresh() replaces the earlier results with checking before it returns, so the old answers
    // are not shown while new ones are fetched.
    EXPECT_EQ(statusOf(permissions, Target::spotify), Status::checking());
    EXPECT_EQ(permissions.summary(), "Spotify \u00b7 Checking\u2026 \u00b7 Impress \u00b7 Checking\u2026");
    ASSERT_TRUE(settles(permissions, Target::spotify));
    ASSERT_TRUE(settles(permissions, Target::keynote));
    EXPECT_EQ(statusOf(permissions, Target::spotify), Status::allowed());
    EXPECT_EQ(permissions.summary(), "Spotify \u00b7 Reachable over MPRIS \u00b7 " + impress);
    EXPECT_EQ(spotifyProbes, 1);

    desktop.accessibility().setEnabled(false);
    permissions.refresh();
    EXPECT_FALSE(permissions.accessibility());
    // Off and not yet looked at are different states: after a refresh the value counts as checked
    // even when it is false.
    EXPECT_TRUE(permissions.isAccessibilityChecked());
    // Three refreshes but two changes: off to on, no change, then on to off. The signal follows
    // the value, not the refresh.
    EXPECT_EQ(trustChanges, 2);
    // The last refresh started probes that write to counters on this stack, so they have to finish
    // before the test returns.
    ASSERT_TRUE(settles(permissions, Target::spotify));
    ASSERT_TRUE(settles(permissions, Target::keynote));
}

TEST_F(ProductPermissionsTest, APromptingCheckAsksTheProbeToPrompt) {
    std::atomic<bool> prompted = false;
    ProductPermissions permissions([](Target) { return true; },
                                   [&](Target, ProbeKind kind) {
                                       prompted = kind == ProbeKind::prompt;
                                       return Status::needsApproval();
                                   });
    permissions.check(Target::keynote, true);
    ASSERT_TRUE(settles(permissions, Target::keynote));
    EXPECT_TRUE(prompted);
    EXPECT_EQ(statusOf(permissions, Target::keynote), Status::needsApproval());
    // Checking one target leaves the other without an entry.
    EXPECT_EQ(statusOf(permissions, Target::spotify), std::nullopt);
}

TEST(ProductPermissionsStatus, LabelsSayWhatIsTrueHere) {
    EXPECT_EQ(Status::allowed().label(), "Reachable over MPRIS");
    EXPECT_EQ(Status::appNotRunning().label(), "Not running");
    EXPECT_EQ(Status::appNotInstalled().label(), "Not installed");
    EXPECT_EQ(Status::needsApproval().label(), "Approval needed");
    EXPECT_EQ(Status::denied().label(), "Denied");
    EXPECT_EQ(Status::unavailable(-1712).label(), "Status unavailable (-1712)");
    EXPECT_EQ(Status::checking().label(), "Checking\u2026");
    EXPECT_EQ(Status::timedOut().label(), "Status unknown \u00b7 the player did not answer");
    // The code is part of the status's identity, not just of its label.
    EXPECT_NE(Status::unavailable(-1712), Status::unavailable(-1713));
    EXPECT_TRUE(Status::denied().isProblem());
    EXPECT_TRUE(Status::needsApproval().isProblem());
    // An unanswered question is not a refusal, so a timeout is not reported as a problem.
    EXPECT_FALSE(Status::timedOut().isProblem());
}

// Pairs a way of asking with the time limit that applies to it.
struct SlowCase {
    bool prompt;
    std::chrono::seconds limit;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class SlowProbe : public ProductPermissionsTest, public testing::WithParamInterface<SlowCase> {};

TEST_P(SlowProbe, TimesOutOnTheClockAndTheLateAnswerStillCounts) {
    const auto limit = GetParam().limit;
    std::atomic<int> asked = 0;
    ProductPermissions permissions([](Target target) { return target == Target::keynote; },
                                   [limit, &asked](Target, ProbeKind) {
                                       ++asked;
                                       // Sleeps two seconds past the limit, so the status goes
                                       // from checking to timed out at the limit and to denied at
                                       // limit + 2s.
                                       blockingSleepFor(limit + 2s);
                                       return Status::denied();
                                   });
    permissions.check(Target::keynote, GetParam().prompt);
    // The probe must already be asleep on the fake clock before time moves; otherwise its wake-up
    // would be counted from a later moment and the steps below would not line up.
    ASSERT_TRUE(waitUntil([&] { return desktop.clock().blockedSleepers() == 1; }));

    // One millisecond short of the limit and then exactly on it, to fix the moment at which the
    // timeout strikes.
    desktop.clock().advance(limit - 1ms);
    EXPECT_EQ(statusOf(permissions, Target::keynote), Status::checking());
    desktop.clock().advance(1ms);
    EXPECT_EQ(statusOf(permissions, Target::keynote), Status::timedOut());

    // Still in flight: neither a refresh nor a prompting request asks again.
    permissions.refresh();
    permissions.check(Target::keynote, true);
    EXPECT_EQ(statusOf(permissions, Target::keynote), Status::timedOut());

    desktop.clock().advance(2s);
    ASSERT_TRUE(waitUntil([&] { return statusOf(permissions, Target::keynote) == Status::denied(); }));
    // Still one probe, which shows that the refresh and the prompting check made in between were
    // both ignored.
    EXPECT_EQ(asked, 1);
    // The finished probe's watchdog is gone: nothing overwrites the answer later.
    desktop.clock().advance(1min);
    EXPECT_EQ(statusOf(permissions, Target::keynote), Status::denied());
}

INSTANTIATE_TEST_SUITE_P(ProductPermissions, SlowProbe,
                         testing::Values(SlowCase{false, ProductPermissions::defaultRefreshTimeout},
                                         SlowCase{true, ProductPermissions::promptTimeout}),
                         [](const auto& info) { return info.param.prompt ? "prompting" : "silent"; });

TEST_F(ProductPermissionsTest, AProbeThatNeverAnswersHoldsUpOnlyItsTarget) {
    // The probe holds a copy of this token, and cancelling the original ends the copy's 24 hour
    // sleep.
    CancellationToken release;
    // Held by pointer so that the test can destroy the checker while a probe is still blocked.
    auto permissions = std::make_unique<ProductPermissions>([](Target) { return true; },
                                                            [release](Target target, ProbeKind kind) {
                                                                if (target == Target::spotify)
                                                                    blockingSleepFor(24h, release);
                                                                return kind == ProbeKind::prompt
                                                                           ? Status::unavailable(-1712)
                                                                           : Status::allowed();
                                                            });
    permissions->refresh();
    permissions->check(Target::keynote, false);
    // Impress has to answer while Spotify's probe is still blocked. If both targets waited in one
    // queue, this could stay at checking.
    ASSERT_TRUE(settles(*permissions, Target::keynote));
    EXPECT_EQ(statusOf(*permissions, Target::keynote), Status::allowed());

    // Enough to reach the silent check's limit, and far too little to end the 24 hour sleep.
    desktop.clock().advance(3s);
    EXPECT_EQ(statusOf(*permissions, Target::spotify), Status::timedOut());
    EXPECT_EQ(permissions->summary(),
              "Spotify \u00b7 Status unknown \u00b7 the player did not answer \u00b7 Impress \u00b7 Connected");
    // Spotify's probe is still out, so even a prompting check changes nothing. The same request
    // for Impress below does start a new probe, whose answer differs by kind.
    permissions->check(Target::spotify, true);
    EXPECT_EQ(statusOf(*permissions, Target::spotify), Status::timedOut());
    permissions->check(Target::keynote, true);
    ASSERT_TRUE(settles(*permissions, Target::keynote));
    EXPECT_EQ(statusOf(*permissions, Target::keynote), Status::unavailable(-1712));

    // The answer that comes after the checker is gone goes nowhere.
    permissions.reset();
    // Cancelled only after the checker is destroyed, so that the answer arrives with nobody left
    // to take it.
    release.cancel();
    ASSERT_TRUE(waitUntil([] { return SerialQueue::jobsInFlight() == 0; }));
    // Runs whatever the finished job handed to the main thread, where a use of the destroyed
    // checker would surface.
    drainMainThread();
}

} // namespace

// The same status reads differently for each target. Turning on is offered for Impress when it is
// not accepting or not running, and withheld once it is connected or set to accept at its next
// start.
TEST(ImpressControl, ItsRowSaysConnectedAndOffersTurnOnOnlyWhereThatChangesSomething) {
    EXPECT_EQ(Status::allowed().label(Target::keynote), "Connected");
    EXPECT_EQ(Status::allowed().label(Target::spotify), "Reachable over MPRIS");
    EXPECT_EQ(Status::notAccepting().label(Target::keynote), "Not accepting Quorvel yet");
    EXPECT_EQ(Status::acceptsAtStart().label(Target::keynote), "Not running \u00b7 will accept Quorvel when it starts");
    // For Impress the code 0 has a wording of its own in place of the number.
    EXPECT_EQ(Status::unavailable(0).label(Target::keynote), "Unavailable \u00b7 python3-uno is not installed");
    // A running Impress without its acceptor still takes cues: the first cue asks it to accept.
    EXPECT_FALSE(Status::notAccepting().isProblem());
    EXPECT_TRUE(ProductPermissions::canTurnOn(Target::keynote, Status::notAccepting()));
    EXPECT_TRUE(ProductPermissions::canTurnOn(Target::keynote, Status::appNotRunning()));
    EXPECT_FALSE(ProductPermissions::canTurnOn(Target::keynote, Status::allowed()));
    EXPECT_FALSE(ProductPermissions::canTurnOn(Target::keynote, Status::acceptsAtStart()));
    EXPECT_FALSE(ProductPermissions::canTurnOn(Target::spotify, Status::appNotRunning()));
    EXPECT_EQ(ProductPermissions::displayName(Target::keynote), "LibreOffice Impress");
}

TEST_F(ProductPermissionsTest, ImpressIsProbedWithLibreOfficeClosedAndSpotifyIsNot) {
    // A plain vector is enough because each probe is waited for before the next check starts and
    // before the contents are read.
    std::vector<std::pair<Target, ProbeKind>> probes;
    // Says that no program runs, which stops Spotify's check before its probe but not Impress's.
    ProductPermissions permissions([](Target) { return false; },
                                   [&](Target target, ProbeKind kind) {
                                       probes.emplace_back(target, kind);
                                       return Status::appNotRunning();
                                   });
    permissions.check(Target::spotify, false);
    permissions.check(Target::spotify, true);
    EXPECT_TRUE(probes.empty()) << "Spotify's player is not there to ask, silently or prompting";
    permissions.check(Target::keynote, false);
    ASSERT_TRUE(settles(permissions, Target::keynote));
    // Waiting for the silent check first matters: a check made while a probe is still out would be
    // ignored, and its kind would be missing from the list.
    permissions.check(Target::keynote, true);
    ASSERT_TRUE(settles(permissions, Target::keynote));
    // What the user agreed to on the page reaches the probe as it is.
    permissions.check(Target::keynote, ProbeKind::replacingOwnAcceptor);
    ASSERT_TRUE(settles(permissions, Target::keynote));
    // Compares order and kind together, so a repeated probe, a Spotify entry or a kind changed on
    // the way would each fail.
    EXPECT_EQ(probes, (std::vector<std::pair<Target, ProbeKind>>{{Target::keynote, ProbeKind::silent},
                                                                 {Target::keynote, ProbeKind::prompt},
                                                                 {Target::keynote, ProbeKind::replacingOwnAcceptor}}));
}
