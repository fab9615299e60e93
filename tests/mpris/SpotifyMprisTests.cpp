#include "mpris/PrivateBus.hpp"

#include "Executors/SpotifyFadeController.hpp"
#include "Executors/SpotifyMpris.hpp"
#include "Platform/Media/Mpris.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"
#include "support/FakeKeyValueStore.hpp"
#include "support/FakeSpotify.hpp"
#include "support/RunTask.hpp"
#include "support/XdgFolders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <list>

using namespace std::chrono_literals;

namespace {

const QString trackURI = QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC");
const QString quitText = QStringLiteral("Spotify quit before the cue finished.");
const QString notStartedText =
    QStringLiteral("Spotify did not start the requested content. Check that it is available on this computer.");

// A cue of the fade controller over the player on a private bus, with the real clock.
class SpotifyOverMpris : public XdgFolders {
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start (scripts/setup installs it)"; }

    void TearDown() override {
        // A player the desktop entry started is no child of ours.
        if (const auto owner = Mpris::owner(bus.connection(), Mpris::spotifyService); owner && launched)
            ::kill(owner->pid, SIGKILL);
    }

    FakePlayer& start(const QStringList& flags, const QString& name = QStringLiteral("player")) {
        FakePlayer& player = players.emplace_back(bus, name, flags);
        EXPECT_TRUE(player.isReady()) << name.toStdString() << " did not reach the bus";
        return player;
    }

    // Hands one cue to the controller; its completion text arrives in the answer.
    // Track and playlist cues carry trackURI.
    std::shared_ptr<std::optional<std::optional<QString>>> submit(Action action, int tenths) {
        if (!controller)
            controller = std::make_unique<SpotifyFadeController>(
                std::make_shared<SpotifyMpris>(bus.connection(), limits), &defaults);
        auto outcome = std::make_shared<std::optional<std::optional<QString>>>();
        controller->submit(spotifyRequest(action, trackURI), tenths, false, {},
                           [outcome](std::optional<QString> text) { *outcome = std::move(text); });
        return outcome;
    }

    // Runs one cue to its end; its completion text.
    std::optional<QString> run(Action action, int tenths) {
        const auto outcome = submit(action, tenths);
        EXPECT_TRUE(waitUntil([&] { return outcome->has_value() && !controller->hasWorker(); }, 20s));
        return outcome->value_or(QStringLiteral("(no outcome)"));
    }

    // What the player now reports, read as any client would.
    QVariant property(const QString& name) {
        const auto owner = Mpris::owner(bus.connection(), Mpris::spotifyService);
        return owner ? Mpris::propertyValue(Mpris::getProperty(bus.connection(), owner->uniqueName, name)) : QVariant();
    }

    static void expectRamp(const std::vector<int>& volumes, int from, int to) {
        ASSERT_FALSE(volumes.empty());
        EXPECT_EQ(volumes.back(), to);
        EXPECT_TRUE(from < to ? std::is_sorted(volumes.begin(), volumes.end())
                              : std::is_sorted(volumes.rbegin(), volumes.rend()));
        // One value each 50 ms tick at most, and only those that change.
        EXPECT_LE(volumes.size(), 21u);
    }

    static std::vector<int> volumesBetween(const FakePlayer& player, std::chrono::nanoseconds after,
                                           std::chrono::nanoseconds before) {
        std::vector<int> volumes;
        for (const auto& line : player.calls(QStringLiteral("Volume")))
            if (line.at > after && line.at < before)
                volumes.push_back(int(std::lround(line.value.toDouble() * 100.0)));
        return volumes;
    }

    static std::chrono::nanoseconds when(const FakePlayer& player, const QString& call) {
        const auto calls = player.calls(call);
        return calls.empty() ? std::chrono::nanoseconds::max() : calls.front().at;
    }

    PrivateBus bus;
    SpotifyMpris::Limits limits{.launchWait = 5s,
                                .launchPoll = 75ms,
                                .contentWait = 1500ms,
                                .contentPoll = 100ms,
                                .pauseWait = 1s,
                                .volumeSettle = 200ms};
    FakeKeyValueStore defaults;
    std::unique_ptr<SpotifyFadeController> controller;
    std::list<FakePlayer> players;
    bool launched = false;
};

TEST_F(SpotifyOverMpris, PlayWithASecondFadeRisesFromSilenceOverOneSecond) {
    FakePlayer& player = start({"--volume", "0.6", "--status", "Paused"});
    EXPECT_EQ(run(Action::spotifyPlay, 10), std::nullopt);

    const auto played = when(player, "Play");
    const auto written = player.volumesWritten();
    // The capability check moves one step and back, then silence before playing.
    ASSERT_GE(written.size(), 4u);
    EXPECT_EQ((std::vector<int>{written[0], written[1], written[2]}), (std::vector<int>{59, 60, 0}));
    const auto ramp = volumesBetween(player, played, std::chrono::nanoseconds::max());
    expectRamp(ramp, 0, 60);
    EXPECT_GE(ramp.size(), 10u);
    // The eased ramp reaches 60 once it is 94 % through, at the first tick after that.
    const auto length = player.calls("Volume").back().at - played;
    EXPECT_GE(length, 900ms);
    EXPECT_LT(length, 1600ms);
    EXPECT_EQ(property("PlaybackStatus").toString(), "Playing");
    EXPECT_DOUBLE_EQ(property("Volume").toDouble(), 0.6);
    EXPECT_FALSE(defaults.integer(SpotifyFadeController::recoveryKey).has_value());
}

TEST_F(SpotifyOverMpris, PauseWithAFadeFallsToSilenceThenPausesAtItsVolume) {
    FakePlayer& player = start({"--volume", "0.5", "--status", "Playing"});
    EXPECT_EQ(run(Action::spotifyPause, 5), std::nullopt);

    const auto paused = when(player, "Pause");
    const auto ramp = volumesBetween(player, when(player, "owner") + 1ns, paused);
    ASSERT_GE(ramp.size(), 3u);
    expectRamp(std::vector<int>(ramp.begin() + 2, ramp.end()), 50, 0); // after the capability check's 49 and 50
    EXPECT_EQ(volumesBetween(player, paused, std::chrono::nanoseconds::max()), std::vector<int>{50});
    EXPECT_EQ(property("PlaybackStatus").toString(), "Paused");
    EXPECT_DOUBLE_EQ(property("Volume").toDouble(), 0.5);
}

TEST_F(SpotifyOverMpris, TrackCueOpensItsUriAndFadesInOnceThatTrackPlays) {
    FakePlayer& player = start({"--volume", "0.8", "--status", "Playing"});
    EXPECT_EQ(run(Action::spotifyTrack, 5), std::nullopt);

    ASSERT_EQ(player.calls("OpenUri").size(), 1u);
    EXPECT_EQ(player.calls("OpenUri").front().value, trackURI);
    const auto opened = when(player, "OpenUri");
    // Silent before the track starts; the fade starts only once the player names that track.
    EXPECT_EQ(volumesBetween(player, opened - 1s, opened).back(), 0);
    expectRamp(volumesBetween(player, opened, std::chrono::nanoseconds::max()), 0, 80);
    EXPECT_GE(player.calls("Volume").back().at - opened, 500ms + 150ms);
    EXPECT_DOUBLE_EQ(property("Volume").toDouble(), 0.8);
}

TEST_F(SpotifyOverMpris, TrackThatNeverPlaysFailsAndTheVolumeComesBack) {
    start({"--volume", "0.8", "--status", "Playing", "--plays-other"});
    EXPECT_EQ(run(Action::spotifyTrack, 5), notStartedText);
    EXPECT_DOUBLE_EQ(property("Volume").toDouble(), 0.8);
    EXPECT_FALSE(defaults.integer(SpotifyFadeController::recoveryKey).has_value());
}

struct IgnoredCase {
    Action action;
    const char* status;
    const char* call;
    const char* outcome;
};

class IgnoresVolume : public SpotifyOverMpris, public testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoresVolume, PlaysOrPausesWithoutTheFadeAndSaysSo) {
    FakePlayer& player = start({"--volume", "1.0", "--status", GetParam().status, "--ignore-volume"});
    EXPECT_EQ(run(GetParam().action, 10), QString::fromUtf8(GetParam().outcome));
    EXPECT_TRUE(player.logged(GetParam().call));
    // Only the check's step aside and back: nothing faded, nothing to restore.
    EXPECT_EQ(player.volumesWritten(), (std::vector<int>{99, 100}));
    EXPECT_FALSE(defaults.integer(SpotifyFadeController::recoveryKey).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    SpotifyOverMpris, IgnoresVolume,
    testing::Values(IgnoredCase{Action::spotifyPlay, "Paused", "Play",
                                "Spotify played without the fade: it ignores volume changes from other programs."},
                    IgnoredCase{Action::spotifyPause, "Playing", "Pause",
                                "Spotify paused without the fade: it ignores volume changes from other programs."},
                    IgnoredCase{
                        Action::spotifyTrack, "Paused", "OpenUri",
                        "Spotify started the track without the fade: it ignores volume changes from other programs."}),
    [](const auto& info) { return std::string(info.param.call); });

TEST_F(SpotifyOverMpris, PlayerThatQuitsMidFadeFailsTheCueAtOnceAndKeepsTheVolumeToRecover) {
    FakePlayer& player = start({"--volume", "0.6", "--status", "Paused", "--quit-after-writes", "6"});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run(Action::spotifyPlay, 10), quitText + " Volume recovery failed: " + quitText);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_TRUE(waitUntil([&] { return player.hasQuit(); }));
    // For the next cue, or the next start, to bring back.
    EXPECT_EQ(defaults.integer(SpotifyFadeController::recoveryKey), 60);
}

TEST_F(SpotifyOverMpris, PlayerRestartedMidFadeReceivesNothingOfTheOldCue) {
    FakePlayer& first = start({"--volume", "0.6", "--status", "Paused", "--quit-after-writes", "6"}, "first");
    // Waits in the bus's queue: it owns Spotify's name the moment the first one goes.
    FakePlayer& second = start({"--volume", "0.3", "--status", "Paused", "--queue"}, "second");
    EXPECT_TRUE(run(Action::spotifyPlay, 10)->startsWith(quitText));
    ASSERT_TRUE(waitUntil([&] { return second.logged("owner"); }));
    EXPECT_TRUE(first.logged("quit"));
    EXPECT_FALSE(second.logged("Volume"));
    EXPECT_FALSE(second.logged("Play"));

    // The next cue is the new player's own; the old volume to recover is not its volume.
    EXPECT_EQ(run(Action::spotifyPlay, 0), std::nullopt);
    EXPECT_TRUE(second.logged("Play"));
    EXPECT_DOUBLE_EQ(property("Volume").toDouble(), 0.3);
    EXPECT_FALSE(defaults.integer(SpotifyFadeController::recoveryKey).has_value());
}

// A cue without a fade sends its first call to Spotify's name and the rest to the player that answered it: a player
// that takes the name afterwards receives nothing of it.
TEST_F(SpotifyOverMpris, CueWithoutAFadeKeepsToThePlayerThatAnsweredItsFirstCall) {
    FakePlayer& first = start({"--status", "Paused", "--quit-after-open"}, "first");
    FakePlayer& second = start({"--status", "Playing", "--queue"}, "second");
    EXPECT_EQ(run(Action::spotifyTrack, 0), quitText);
    EXPECT_TRUE(first.logged("OpenUri"));
    ASSERT_TRUE(waitUntil([&] { return second.logged("owner"); }));
    EXPECT_FALSE(second.logged("OpenUri"));

    // The next cue goes to whoever has the name now.
    EXPECT_EQ(run(Action::spotifyPause, 0), std::nullopt);
    EXPECT_TRUE(second.logged("Pause"));
}

TEST_F(SpotifyOverMpris, SpotifyThatIsNotRunningStartsThroughItsDesktopEntry) {
    const QString log = bus.folder() + QStringLiteral("/launched.log");
    entry(home, "spotify",
          "Type=Application\nName=Spotify\nExec=" +
              FakePlayer::commandLine(bus, log, {"--status", "Paused"}).join(u' ').toUtf8() + "\n");
    launched = true;
    EXPECT_EQ(run(Action::spotifyPlay, 0), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return QFile(log).exists(); }));
    EXPECT_EQ(property("PlaybackStatus").toString(), "Playing");
}

TEST_F(SpotifyOverMpris, SpotifyWithoutADesktopEntryIsNotInstalled) {
    EXPECT_EQ(run(Action::spotifyPlay, 0), "Spotify is not installed.");
}

TEST_F(SpotifyOverMpris, SpotifyWhosePlayerNeverComesDidNotFinishLaunching) {
    entry(home, "spotify", "Type=Application\nName=Spotify\nExec=/bin/true\n");
    limits.launchWait = 500ms;
    EXPECT_EQ(run(Action::spotifyPlay, 0), "Spotify did not finish launching. Try the cue once Spotify is ready.");
}

TEST_F(SpotifyOverMpris, QuittingEndsTheWaitForALaunchingSpotifyAndOpensItNoMore) {
    const QString log = bus.folder() + QStringLiteral("/launched.log");
    entry(home, "spotify", "Type=Application\nName=Spotify\nExec=/usr/bin/touch " + log.toUtf8() + "\n");
    limits.launchWait = 60s;
    const auto outcome = submit(Action::spotifyPlay, 10);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(log); }));
    controller->cancelLaunchWaits();
    EXPECT_TRUE(waitUntil([&] { return outcome->has_value() && !controller->hasWorker(); }));
    EXPECT_EQ(*outcome, std::optional(SpotifyTransport::quittingText));

    // A cue without a fade, which opens Spotify through its own work, opens nothing either.
    ASSERT_TRUE(QFile::remove(log));
    EXPECT_EQ(run(Action::spotifyPlay, 0), SpotifyTransport::quittingText);
}

TEST_F(SpotifyOverMpris, AutomationMeansThePlayerAnswersOnTheBus) {
    using Status = ProductPermissions::Status;
    ProductPermissions permissions(bus.connection());
    // No entry of Spotify in the application folders: not installed, rather than not running.
    permissions.refresh();
    EXPECT_EQ(permissions.statuses().at(ProductPermissions::Target::spotify), Status::appNotInstalled());
    EXPECT_TRUE(permissions.summary().startsWith(QStringLiteral("Spotify \u00b7 Not installed \u00b7 Impress \u00b7 ")));
    // Its Flatpak's entry counts as Spotify.
    entry(system, "com.spotify.Client", "Type=Application\nName=Spotify\nExec=spotify\n");
    permissions.refresh();
    EXPECT_EQ(permissions.statuses().at(ProductPermissions::Target::spotify), Status::appNotRunning());
    EXPECT_TRUE(permissions.summary().startsWith(QStringLiteral("Spotify \u00b7 Not running \u00b7 Impress \u00b7 ")));

    start({});
    permissions.refresh();
    EXPECT_TRUE(
        waitUntil([&] { return permissions.statuses().at(ProductPermissions::Target::spotify) == Status::allowed(); }));
    EXPECT_TRUE(permissions.summary().startsWith(QStringLiteral("Spotify \u00b7 Reachable over MPRIS \u00b7 ")));
    // No LibreOffice of this run's profile runs. The probe's answer is waited for, however long a loaded machine
    // takes to give it; the bound only keeps a hung probe from holding up the run.
    EXPECT_TRUE(waitUntil([&] { return !permissions.isChecking(ProductPermissions::Target::keynote); }, 120s));
    EXPECT_EQ(permissions.statuses().at(ProductPermissions::Target::keynote), Status::appNotRunning());
}

} // namespace
