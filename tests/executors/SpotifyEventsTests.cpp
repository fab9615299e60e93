/*
 * Runs SpotifyEvents against a fake desktop, whose clock moves without real waiting, and a fake
 * player that answers its Apple events. The prepare() tests follow the path from finding or
 * opening the application, through polling until it has launched, to the process id it returns.
 * The remaining tests pass such an id straight to the volume and playback calls, then compare
 * either the player's state, the raw requests that were sent, or the sentence each failing reply
 * turns into. The fixture's constructor connects the player to the desktop's event channel, so a
 * test that needs other replies has to replace that responder itself.
 */
#include "Executors/SpotifyEvents.hpp"

#include "support/FakeDesktop.hpp"
#include "support/FakeSpotify.hpp"
#include "support/RunTask.hpp"

#include "VarnelCore/Mappings.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString spotifyID = QStringLiteral("com.spotify.client");
const QString deniedText =
    QStringLiteral("Automation denied. Check System Settings \u2192 Privacy & Security \u2192 Automation.");
const QString notLaunchedText = QStringLiteral("Spotify did not finish launching. Try the cue once Spotify is ready.");

// The user-facing text of whatever the task threw.
template <class T> QString failureOf(QCoro::Task<T> task) {
    // The task's own result is dropped, since only the error text matters here. An exception of
    // another type is not caught, so it fails the test instead of passing for one of these texts.
    // Success gives a visible marker, which keeps it apart from an error whose message is empty.
    try {
        runTask(std::move(task));
    } catch (const InvalidSettings& error) {
        return error.message();
    } catch (const PlatformError& error) {
        return error.message();
    }
    return QStringLiteral("(succeeded)");
}

// Members are built in declaration order and destroyed in reverse, so the fake desktop exists
// before SpotifyEvents is constructed and is still there when it is destroyed.
class SpotifyEventsTest : public ::testing::Test {
protected:
    SpotifyEventsTest() { desktop.appleEvents().setResponder(player.responder()); }

    // Copies the new process's id into the player, so the id that prepare() returns and the one
    // the player holds are the same. Tests that let prepare() open Spotify, or that send to a
    // made-up id, do not call this.
    FakeApplicationRef runSpotify() {
        auto application = desktop.workspace().addRunning(spotifyID, QStringLiteral("Spotify"));
        player.pid = application->processIdentifier();
        return application;
    }

    FakeDesktop desktop;
    FakeSpotify player;
    SpotifyEvents events;
};

// The unchanged clock proves that an application which has already launched is accepted at the
// first look, without waiting for a poll.
TEST_F(SpotifyEventsTest, PrepareFindsARunningSpotifyWithoutOpeningIt) {
    const auto application = runSpotify();
    const Instant start = desktop.clock().now();
    EXPECT_EQ(runTask(events.prepare({})), application->processIdentifier());
    EXPECT_EQ(desktop.clock().now(), start);
    EXPECT_TRUE(desktop.workspace().launchedLocations().isEmpty());
}

// Installed but not running, so prepare() has to open it. The fake is told not to finish launching
// by itself, which leaves the scheduled callback in control of when the wait can end.
TEST_F(SpotifyEventsTest, PrepareOpensSpotifyInTheBackgroundAndPollsUntilLaunched) {
    desktop.workspace().install(spotifyID, QStringLiteral("/Applications/Spotify.app"));
    desktop.workspace().setLaunchFinishes(false);
    const Instant start = desktop.clock().now();
    desktop.clock().schedule(start + 200ms, [this] {
        // The application object does not exist until prepare() opens it, so the callback looks it
        // up when it fires instead of capturing it beforehand. The cast reaches the fake's setter,
        // which the workspace's own type does not offer.
        for (const auto& app : desktop.workspace().runningApplications(spotifyID))
            std::static_pointer_cast<FakeApplication>(app)->setFinishedLaunching(true);
    });
    const qint32 pid = runTask(events.prepare({}));
    EXPECT_EQ(pid, desktop.workspace().runningApplications(spotifyID).front()->processIdentifier());
    // Polls fall at 75, 150 and 225 ms. The launch finishes at 200 ms, after the second and before
    // the third.
    EXPECT_EQ(desktop.clock().now() - start, 225ms); // the third 75 ms poll sees it
    EXPECT_EQ(desktop.workspace().launchedLocations(), QList<QString>{QStringLiteral("/Applications/Spotify.app")});
    EXPECT_EQ(desktop.workspace().frontmostApplication(), nullptr);
}

// The process is running but never reports that it has launched. The limit is checked between
// polls, so the wait may overrun 3 s, but by less than one 75 ms interval.
TEST_F(SpotifyEventsTest, PrepareGivesUpAfterThreeSeconds) {
    const auto application = runSpotify();
    application->setFinishedLaunching(false);
    const Instant start = desktop.clock().now();
    EXPECT_EQ(failureOf(events.prepare({})), notLaunchedText);
    EXPECT_GE(desktop.clock().now() - start, 3s);
    EXPECT_LT(desktop.clock().now() - start, 3s + 75ms);
}

// A process that disappears ends the wait early instead of using up the 3 s. It quits at 100 ms,
// between the polls at 75 and 150 ms, so the failure comes at 150 ms.
TEST_F(SpotifyEventsTest, PrepareFailsAtTheNextCheckWhenSpotifyQuits) {
    const auto application = runSpotify();
    application->setFinishedLaunching(false);
    const Instant start = desktop.clock().now();
    desktop.clock().schedule(start + 100ms, [application] { application->terminate(); });
    EXPECT_EQ(failureOf(events.prepare({})), notLaunchedText);
    EXPECT_EQ(desktop.clock().now() - start, 150ms);
}

// Covers both moments of cancellation. A token that is already cancelled must stop prepare()
// before it opens anything, while one cancelled during the wait must end that wait.
TEST_F(SpotifyEventsTest, PrepareOpensNothingOnceTheProgramQuitsAndStopsWaitingWhenItDoes) {
    desktop.workspace().install(spotifyID, QStringLiteral("/Applications/Spotify.app"));
    desktop.workspace().setLaunchFinishes(false);
    CancellationToken quit;
    quit.cancel();
    EXPECT_EQ(failureOf(events.prepare(quit)), SpotifyTransport::quittingText);
    EXPECT_TRUE(desktop.workspace().launchedLocations().isEmpty());

    CancellationToken quitting;
    const Instant start = desktop.clock().now();
    // The callback holds a copy of the token, and cancelling that copy has to reach the one given
    // to prepare(). The wait then ends at 100 ms exactly, not at the next poll at 150 ms, so
    // cancellation wakes the sleep itself.
    desktop.clock().schedule(start + 100ms, [quitting] { quitting.cancel(); });
    EXPECT_EQ(failureOf(events.prepare(quitting)), SpotifyTransport::quittingText);
    EXPECT_EQ(desktop.clock().now() - start, 100ms);
    // One launch in total: the second prepare() opened Spotify before it was cancelled, and the
    // first added none.
    EXPECT_EQ(desktop.workspace().launchedLocations().size(), 1);
}

// The order matters: the first call needs a workspace with nothing installed. The launch failure's
// own text then has to come through unchanged.
TEST_F(SpotifyEventsTest, PrepareReportsAMissingOrUnopenableSpotify) {
    EXPECT_EQ(failureOf(events.prepare({})), QStringLiteral("Spotify is not installed."));
    desktop.workspace().install(spotifyID, QStringLiteral("/Applications/Spotify.app"));
    desktop.workspace().setLaunchFailure(QStringLiteral("The application is damaged."));
    EXPECT_EQ(failureOf(events.prepare({})), QStringLiteral("The application is damaged."));
}

TEST_F(SpotifyEventsTest, ReadsAndSetsVolumeAndPlayerState) {
    const qint32 pid = runSpotify()->processIdentifier();
    player.volume = 37;
    EXPECT_EQ(runTask(events.volume(pid)), 37);
    runTask(events.setVolume(80, pid));
    EXPECT_EQ(player.volume, 80);
    EXPECT_FALSE(runTask(events.isPlaying(pid)));
    runTask(events.setPlaying(true, pid));
    EXPECT_TRUE(runTask(events.isPlaying(pid)));
    runTask(events.setPlaying(false, pid));
    EXPECT_EQ(player.state, FakeSpotify::State::paused);
}

TEST_F(SpotifyEventsTest, BuildsTheEventsSpotifyExpects) {
    // Recording the requests takes the place of the fake player, so the test sees exactly what was
    // sent. Process 77 was never started, which shows that these calls address the id they are
    // given without looking it up.
    std::vector<AppleEventRequest> sent;
    desktop.appleEvents().setResponder([&sent](const AppleEventRequest& request) {
        sent.push_back(request);
        AppleEventReply reply;
        // One canned reply serves both readers: the playback state is taken from the code, the
        // volume from the number 50.
        reply.result = AppleEventValue{fourCharCode("kPSP"), 50};
        return reply;
    });
    runTask(events.isPlaying(77));
    runTask(events.volume(77));
    runTask(events.setVolume(12, 77));
    runTask(events.setPlaying(true, 77));
    runTask(events.setPlaying(false, 77));
    ASSERT_EQ(sent.size(), 5u);
    // Taking the codes as references to five-character arrays makes the compiler reject a literal
    // that is not four characters plus its terminating null.
    const auto expect = [](const AppleEventRequest& r, const char(&cls)[5], const char(&id)[5],
                           std::optional<FourCharCode> property, std::optional<qint32> data) {
        EXPECT_EQ(r.target, 77);
        EXPECT_EQ(r.eventClass, fourCharCode(cls));
        EXPECT_EQ(r.eventID, fourCharCode(id));
        EXPECT_EQ(r.property, property);
        EXPECT_EQ(r.data, data);
        EXPECT_EQ(r.sendMode, 0xA3);
        EXPECT_EQ(r.timeoutTicks, 120);
    };
    expect(sent[0], "core", "getd", fourCharCode("pPlS"), std::nullopt);
    expect(sent[1], "core", "getd", fourCharCode("pVol"), std::nullopt);
    expect(sent[2], "core", "setd", fourCharCode("pVol"), 12);
    expect(sent[3], "spfy", "Play", std::nullopt, std::nullopt);
    expect(sent[4], "spfy", "Paus", std::nullopt, std::nullopt);
    // Fixes the byte order: the first character goes into the highest byte, so 'c', 'o', 'r', 'e'
    // become 63, 6F, 72, 65.
    EXPECT_EQ(fourCharCode("core"), 0x636F7265u);
}

TEST_F(SpotifyEventsTest, PausedAndStoppedBothReadAsNotPlaying) {
    const qint32 pid = runSpotify()->processIdentifier();
    player.state = FakeSpotify::State::stopped;
    EXPECT_FALSE(runTask(events.isPlaying(pid)));
    player.state = FakeSpotify::State::paused;
    EXPECT_FALSE(runTask(events.isPlaying(pid)));
    player.state = FakeSpotify::State::playing;
    EXPECT_TRUE(runTask(events.isPlaying(pid)));
}

// One reply setup with the result expected from each of the two readers, because the same reply
// can suit one and not the other. A volume of 101, for example, fails volume() and leaves
// isPlaying() untouched.
struct ReplyCase {
    // Becomes the suffix of the generated test's name, so it must be unique within the suite and
    // consist of letters and digits.
    const char* name;
    std::function<void(FakeSpotify&)> arrange;
    QString volumeText;  // what volume() fails with; empty: succeeds
    QString playingText; // what isPlaying() fails with; empty: succeeds
};

class SpotifyReplies : public SpotifyEventsTest, public ::testing::WithParamInterface<ReplyCase> {};

// Both readers run against the same arranged player, one after the other, so an arrangement has to
// hold for more than one event.
TEST_P(SpotifyReplies, TurnReplyErrorsIntoSentences) {
    const qint32 pid = runSpotify()->processIdentifier();
    GetParam().arrange(player);
    const auto expectOutcome = [](QString actual, const QString& expected) {
        EXPECT_EQ(actual, expected.isEmpty() ? QStringLiteral("(succeeded)") : expected);
    };
    expectOutcome(failureOf(events.volume(pid)), GetParam().volumeText);
    expectOutcome(failureOf(events.isPlaying(pid)), GetParam().playingText);
}

const QString noVolume = QStringLiteral("Spotify did not report a valid application volume.");
const QString noState = QStringLiteral("Spotify did not report its playback state.");

// The limits 0 and 100 are valid volumes, and their neighbours -1 and 101 are not. Errors can
// arrive in two ways, as the status of the send or inside the reply, and a denial must read the
// same in both.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpotifyReplies,
    ::testing::Values(ReplyCase{"VolumeZero", [](FakeSpotify& p) { p.volume = 0; }, {}, {}},
                      ReplyCase{"VolumeHundred", [](FakeSpotify& p) { p.volume = 100; }, {}, {}},
                      ReplyCase{"VolumeAboveRange", [](FakeSpotify& p) { p.volume = 101; }, noVolume, {}},
                      ReplyCase{"VolumeBelowRange", [](FakeSpotify& p) { p.volume = -1; }, noVolume, {}},
                      ReplyCase{"NoResult", [](FakeSpotify& p) { p.omitsResult = true; }, noVolume, noState},
                      ReplyCase{"UnknownState", [](FakeSpotify& p) { p.rawState = fourCharCode("kPSF"); }, {}, noState},
                      ReplyCase{"DeniedBySendStatus", [](FakeSpotify& p) { p.sendStatus = -1743; }, deniedText,
                                deniedText},
                      ReplyCase{"DeniedInReply",
                                [](FakeSpotify& p) {
                                    // The reply brings its own sentence here, yet the expected
                                    // text is the general advice on Automation: for this code the
                                    // reply's text is overridden, while the -1728 case keeps it.
                                    p.replyError = -1743;
                                    p.replyErrorText =
                                        QStringLiteral("Not authorized to send Apple events to Spotify.");
                                },
                                deniedText, deniedText},
                      ReplyCase{"ZeroErrorIsSuccess",
                                [](FakeSpotify& p) {
                                    // An error number of zero counts as no error even when a text
                                    // comes with it, so the result must still be read.
                                    p.replyError = 0;
                                    p.replyErrorText = QStringLiteral("Ignored.");
                                },
                                {},
                                {}},
                      ReplyCase{"OtherErrorKeepsItsText",
                                [](FakeSpotify& p) {
                                    p.replyError = -1728;
                                    p.replyErrorText = QStringLiteral("Can’t get the volume.");
                                },
                                QStringLiteral("Can’t get the volume."), QStringLiteral("Can’t get the volume.")},
                      ReplyCase{"OtherErrorWithoutText", [](FakeSpotify& p) { p.replyError = -1728; },
                                AppleEventError::describe(-1728), AppleEventError::describe(-1728)},
                      ReplyCase{"TimedOut", [](FakeSpotify& p) { p.sendStatus = -1712; },
                                AppleEventError::describe(-1712), AppleEventError::describe(-1712)}),
    [](const auto& info) { return info.param.name; });

// Uses no fixture, so no fake desktop is set up and SpotifyEvents meets whatever platform is in
// place without one. Even then it must answer with ordinary errors.
TEST(SpotifyEventsHost, AnswersAsWhenSpotifyIsAbsent) {
    SpotifyEvents events;
    EXPECT_EQ(failureOf(events.prepare({})), QStringLiteral("Spotify is not installed."));
    EXPECT_EQ(failureOf(events.volume(1)), AppleEventError::describe(-600));
}

} // namespace
