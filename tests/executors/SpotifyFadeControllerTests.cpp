/*
 * Runs SpotifyFadeController's cues on a fake clock against a fake player and a fake key-value
 * store. A test arranges the player, submits cues, schedules events for the middle of a fade and
 * then lets the worker run until none is left. What it checks afterwards is the player's call log,
 * the commands that were run, the text each cue completed with and the recovery volume in the
 * store. That stored volume links many of the tests: it is written before a fade silences Spotify,
 * removed once the volume is back, and kept when restoring fails or the controller is destroyed
 * mid-fade.
 */
#include "Executors/SpotifyFadeController.hpp"

#include "Executors/SpotifyRamp.hpp"
#include "support/FakeDesktop.hpp"
#include "support/FakeSpotify.hpp"
#include "support/RunTask.hpp"

#include "Platform/Sleep.hpp"
#include "Runtime/Completion.hpp"
#include "Runtime/TaskHandle.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;
using Kind = FakeSpotify::Kind;

namespace {

const QString superseded = QStringLiteral("Superseded by a newer Spotify cue");
const QString skipped = QStringLiteral("Skipped queued cue because its mapping changed or the receiver stopped");
const QString notRestored = QStringLiteral("Spotify could not restore its intended application volume.");
const QString recoveryKey = SpotifyFadeController::recoveryKey;

// Takes the expected volumes from the same planner the controller's fades are compared with, so
// most tests check which ramp was run and not its curve. The length is in tenths of a second: 30
// means 3 s. The curve itself is pinned by the test that lists its values.
std::vector<int> planned(int from, int to, int tenths) {
    std::vector<int> volumes;
    for (const auto& step : SpotifyRamp::plan(from, to, tenths))
        volumes.push_back(step.volume);
    return volumes;
}

std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class FadeControllerTest : public ::testing::Test {
protected:
    // Counts completions as well as keeping the last text, so a cue that completes twice or not at
    // all is noticed.
    struct Outcome {
        int calls = 0;
        std::optional<QString> text;
    };

    // Kept apart from the fixture's construction so that a test can put a recovery volume into the
    // store first. submit() calls it when needed; tests that look at the controller before any cue
    // call it themselves.
    void make() {
        controller =
            std::make_unique<SpotifyFadeController>(player.transport(), &desktop.keyValueStore(),
                                                    [this](SpotifyRequest request) { return runRequest(request); });
    }

    // Stands in for running a cue's command. It is recorded before the wait, so a command that is
    // interrupted halfway still counts as started. The failure is read after the wait and returned
    // as the command's result.
    QCoro::Task<std::optional<QString>> runRequest(SpotifyRequest request) {
        commands.push_back(request.uri);
        co_await sleepFor(commandCost);
        std::optional<QString> failure = commandFailure;
        co_return failure;
    }

    // Submits a cue named `name`; its request carries the name, so equal names are equal cues.
    void submit(const QString& name, Action action, int tenths, std::shared_ptr<bool> valid = nullptr) {
        if (!controller)
            make();
        // Without a validity flag the cue counts as valid for good. The flag is read through a
        // shared pointer at each check, so a test can withdraw a cue after submitting it.
        controller->submit(
            spotifyRequest(action, name), tenths, true, [valid] { return !valid || *valid; },
            [this, name](std::optional<QString> text) {
                // Results are filed under the cue's name, so two submissions of one name add to
                // the same counter and the later text replaces the earlier one.
                auto& outcome = outcomes[name];
                ++outcome.calls;
                outcome.text = std::move(text);
            });
    }

    // At `after` from now on the fake clock, runs `fn` on the main thread.
    void at(std::chrono::nanoseconds after, std::function<void()> fn) {
        // Offsets count from the moment of this call. Tests schedule before they let the worker
        // run, so the times line up with the start of the first cue.
        desktop.clock().schedule(desktop.clock().now() + after, std::move(fn));
    }

    // Looks again after each worker ends, in case a further one is running by then. Waiting for a
    // single handle could return too early.
    static QCoro::Task<> idle(SpotifyFadeController& controller) {
        while (controller.hasWorker())
            co_await controller.worker().finished();
    }
    void settle() { runTask(idle(*controller)); }

    // Looking up an unknown name creates an entry with zero calls, so a cue that never completed
    // fails the count here. The check does not abort the test, because a fatal assertion cannot be
    // used in a function that returns a value.
    std::optional<QString> outcome(const QString& name) {
        EXPECT_EQ(outcomes[name].calls, 1) << name.toStdString() << " must complete exactly once";
        return outcomes[name].text;
    }
    std::optional<qint64> storedRecovery() { return desktop.keyValueStore().integer(recoveryKey); }

    FakeDesktop desktop;
    FakeSpotify player;
    // Declared after the desktop and the player, so it is destroyed before both of them.
    std::unique_ptr<SpotifyFadeController> controller;
    std::vector<QString> commands;
    std::chrono::milliseconds commandCost{100};
    std::optional<QString> commandFailure;
    std::map<QString, Outcome> outcomes;
};

// A cue with no fade and no stored recovery volume needs nothing from the player: the command
// alone decides its outcome.
TEST_F(FadeControllerTest, CueWithoutFadeOnlyRunsItsCommand) {
    submit("play", Action::spotifyPlay, 0);
    EXPECT_TRUE(controller->hasWorker());
    EXPECT_TRUE(outcomes.empty()); // the worker starts later
    settle();
    EXPECT_EQ(outcome("play"), std::nullopt);
    EXPECT_EQ(commands, std::vector<QString>{"play"});
    EXPECT_TRUE(player.calls().empty()); // not even prepared
    EXPECT_FALSE(controller->hasWorker());
}

// The stored 40 sends even the pause without a fade through the player instead of through a
// command. As the player does not take volume changes, neither cue may set one. The play cue still
// starts playback and reports the missing fade as its text.
TEST_F(FadeControllerTest, APlayerThatKeepsItsOwnVolumeIsNeitherFadedNorRestored) {
    desktop.keyValueStore().setInteger(recoveryKey, 40);
    player.ignoresVolume = true;
    submit("play", Action::spotifyPlay, 30);
    settle();
    EXPECT_EQ(outcome("play"),
              QStringLiteral("Spotify played without the fade: it ignores volume changes from other programs."));
    EXPECT_TRUE(player.isPlaying());
    submit("pause", Action::spotifyPause, 0);
    settle();
    EXPECT_EQ(outcome("pause"), std::nullopt);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.volumesSet().empty());
    EXPECT_TRUE(commands.empty());
    // Left for a player that takes it.
    EXPECT_EQ(storedRecovery(), 40);
}

TEST_F(FadeControllerTest, CommandFailureBecomesTheCueText) {
    commandFailure = QStringLiteral("Spotify got an error: Can’t play.");
    submit("play", Action::spotifyPlay, 0);
    settle();
    EXPECT_EQ(outcome("play"), commandFailure);
}

TEST_F(FadeControllerTest, PlayWithFadeFromStoppedRampsToThePreviousVolume) {
    player.state = FakeSpotify::State::stopped;
    player.volume = 60;
    std::optional<qint64> storedWhilePlaying;
    // The failure hook sees each call before it takes effect, so here it serves as a probe.
    // Returning no text lets the call succeed.
    player.failure = [&](const FakeSpotify::Call& call) -> std::optional<QString> {
        if (call.kind == Kind::setPlaying)
            storedWhilePlaying = storedRecovery();
        return std::nullopt;
    };
    submit("play", Action::spotifyPlay, 30);
    settle();
    EXPECT_EQ(outcome("play"), std::nullopt);
    // The volume must be in the store before playback is requested, because Spotify is already
    // silenced at that point. If the program ended there, nothing else would know that 60 has to
    // come back.
    EXPECT_EQ(storedWhilePlaying, 60);
    EXPECT_EQ(player.volumesSet(), joined({{0}, planned(0, 60, 30)}));
    // Three seconds hold 60 ticks of 50 ms, yet the plan has 48 steps, so not every tick sends a
    // volume.
    EXPECT_EQ(planned(0, 60, 30).size(), 48u);
    EXPECT_EQ(player.volume, 60);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_FALSE(storedRecovery());
    EXPECT_FALSE(controller->baseline());
    EXPECT_FALSE(controller->recoveryVolume());
    EXPECT_TRUE(commands.empty()); // the fade plays through Apple Events
}

TEST_F(FadeControllerTest, RampSendsValuesOnTheTickFromElapsedTime) {
    player.state = FakeSpotify::State::stopped;
    player.volume = 100;
    submit("play", Action::spotifyPlay, 10);
    settle();
    std::vector<FakeSpotify::Call> ramp;
    for (const auto& call : player.calls()) {
        // Leaves out the zero that silences Spotify beforehand, so the list begins with the first
        // step of the ramp.
        if (call.kind == Kind::setVolume && call.value != 0)
            ramp.push_back(call);
    }
    // The values follow half a cosine wave, 100 * (1 - cos(pi * t)) / 2, rounded, with t growing
    // by 1/20 per tick. The first tick gives 0.6, sent as 1, the tenth gives 50, and the twentieth
    // 100.
    const std::vector<int> expected{1, 2, 5, 10, 15, 21, 27, 35, 42, 50, 58, 65, 73, 79, 85, 90, 95, 98, 99, 100};
    ASSERT_EQ(ramp.size(), expected.size());
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        EXPECT_EQ(ramp[i].value, expected[i]);
        EXPECT_EQ(ramp[i].at - ramp.front().at, 50ms * i) << "value " << i;
    }
}

// With events of 70 ms and ticks of 50 ms the worker cannot send all 20 values. It must choose the
// value by elapsed time and drop the ones it missed, because sending them all late would stretch
// the fade.
TEST_F(FadeControllerTest, SlowEventsSkipValuesButKeepTheRampLength) {
    player.state = FakeSpotify::State::stopped;
    player.volume = 100;
    player.eventCost = 70ms; // each volume event makes the next wake-up late
    submit("play", Action::spotifyPlay, 10);
    settle();
    const auto calls = player.calls();
    std::vector<FakeSpotify::Call> ramp;
    Instant rampStart{};
    for (const auto& call : calls) {
        if (call.kind == Kind::isPlaying)
            rampStart = call.at + player.eventCost; // the last state read before the ramp
        if (call.kind == Kind::setVolume && call.value != 0)
            ramp.push_back(call);
    }
    ASSERT_FALSE(ramp.empty());
    EXPECT_LT(ramp.size(), 20u);
    EXPECT_EQ(ramp.back().value, 100);
    EXPECT_LE(ramp.back().at - rampStart, 1s);
    // The final value may start at most one tick and one event early: 1000 - 50 - 70 = 880 ms
    // after the ramp began.
    EXPECT_GT(ramp.back().at - rampStart, 1s - 50ms - player.eventCost);
}

// After the ramp to 0 the volume returns to 50 in a single step. Leaving it at 0 would make the
// next playback silent.
TEST_F(FadeControllerTest, PauseWithFadeRampsDownPausesAndRestores) {
    player.state = FakeSpotify::State::playing;
    player.volume = 50;
    submit("pause", Action::spotifyPause, 20);
    settle();
    EXPECT_EQ(outcome("pause"), std::nullopt);
    EXPECT_EQ(player.volumesSet(), joined({planned(50, 0, 20), {50}}));
    EXPECT_EQ(player.state, FakeSpotify::State::paused);
    EXPECT_EQ(player.volume, 50);
    EXPECT_FALSE(storedRecovery());
}

// The state read must come before anything that changes the volume: once it shows Spotify playing,
// the cue is finished without silencing or storing anything.
TEST_F(FadeControllerTest, PlayWithFadeWhileAlreadyPlayingDoesNothingMore) {
    player.state = FakeSpotify::State::playing;
    submit("play", Action::spotifyPlay, 20);
    settle();
    EXPECT_EQ(outcome("play"), std::nullopt);
    const auto calls = player.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, Kind::prepare);
    EXPECT_EQ(calls[1].kind, Kind::isPlaying);
}

// Spotify is silenced before the command runs, so the new track does not start at the old volume.
// The command starts the track here, and the ramp then rises to the 70 read beforehand.
TEST_F(FadeControllerTest, TrackWithFadeStartsSilentRunsItsCommandAndFadesIn) {
    player.state = FakeSpotify::State::playing;
    player.volume = 70;
    submit("track", Action::spotifyTrack, 10);
    settle();
    EXPECT_EQ(outcome("track"), std::nullopt);
    EXPECT_EQ(commands, std::vector<QString>{"track"});
    EXPECT_EQ(player.volumesSet(), joined({{0}, planned(0, 70, 10)}));
    EXPECT_FALSE(storedRecovery());
}

TEST_F(FadeControllerTest, NewerCueMidFadePreemptsAndKeepsTheBaseline) {
    player.state = FakeSpotify::State::playing;
    player.volume = 80;
    submit("pause", Action::spotifyPause, 20);
    int volumeAtPreemption = -1;
    // About halfway through the 2 s fade and a little past a tick, so the volume lies clearly
    // between 0 and 80.
    at(1010ms, [&] {
        volumeAtPreemption = player.volume;
        submit("play", Action::spotifyPlay, 20);
    });
    settle();
    EXPECT_EQ(outcome("pause"), superseded);
    EXPECT_EQ(outcome("play"), std::nullopt);
    ASSERT_GT(volumeAtPreemption, 0);
    ASSERT_LT(volumeAtPreemption, 80);
    // The pause fade stopped where it was; the play cue fades back to the volume from before the pause fade.
    const auto volumes = player.volumesSet();
    const auto stop = std::find(volumes.begin(), volumes.end(), volumeAtPreemption);
    ASSERT_NE(stop, volumes.end());
    // Comparing everything after the stopping point proves two things: the old fade sent nothing
    // more, and the new one began at the volume it had reached. Its target is 80, so the
    // half-faded volume was not mistaken for the intended one.
    EXPECT_EQ(std::vector<int>(stop + 1, volumes.end()), planned(volumeAtPreemption, 80, 20));
    EXPECT_EQ(player.count(Kind::setPlaying), 0); // never paused
    EXPECT_EQ(player.volume, 80);
    EXPECT_FALSE(storedRecovery());
}

// Only one cue can wait. The third takes the second's place in the same callback, and the second
// completes as superseded without running. The third has no fade, yet the volume lowered by the
// first cue still has to return to 40.
TEST_F(FadeControllerTest, OfTwoWaitingCuesOnlyTheNewerRuns) {
    player.state = FakeSpotify::State::playing;
    player.volume = 40;
    submit("first", Action::spotifyPause, 20);
    at(500ms, [&] {
        submit("second", Action::spotifyTrack, 0);
        submit("third", Action::spotifyPlaylist, 0);
    });
    settle();
    EXPECT_EQ(outcome("first"), superseded);
    EXPECT_EQ(outcome("second"), superseded);
    EXPECT_EQ(outcome("third"), std::nullopt);
    EXPECT_EQ(commands, std::vector<QString>{"third"});
    EXPECT_EQ(player.volume, 40); // the held baseline was restored
}

TEST_F(FadeControllerTest, IdenticalCueWhileRunningIsAlreadyRunning) {
    player.state = FakeSpotify::State::stopped;
    player.volume = 30;
    submit("play", Action::spotifyPlay, 10);
    at(300ms, [&] { submit("play", Action::spotifyPlay, 10); });
    // A different cue, so unlike the repeated one it pre-empts the running fade. That gives the
    // original its own completion, with the superseded text.
    at(400ms, [&] { submit("play-other", Action::spotifyPlay, 5); });
    settle();
    EXPECT_EQ(outcomes["play"].calls, 2); // the first completion is the duplicate's, the second the original's
    EXPECT_EQ(outcomes["play"].text, superseded);
    EXPECT_EQ(outcome("play-other"), std::nullopt);
}

TEST_F(FadeControllerTest, DuplicateIsRefusedAtOnceWithAlreadyRunning) {
    player.state = FakeSpotify::State::stopped;
    player.volume = 30;
    submit("play", Action::spotifyPlay, 10);
    std::optional<QString> duplicate;
    at(300ms, [&] {
        // This completion is called inside submit() itself, which is why its text can be checked
        // on the next line. The bool passed here differs from the one in submit() above, and the
        // cue still counts as the same. The refused cue must not take the waiting place either.
        controller->submit(spotifyRequest(Action::spotifyPlay, "play"), 10, false, {},
                           [&](std::optional<QString> text) { duplicate = text; });
        EXPECT_EQ(duplicate, QStringLiteral("Already running"));
        EXPECT_FALSE(controller->pending());
    });
    settle();
    EXPECT_EQ(outcome("play"), std::nullopt);
}

// The ramp looks at the waiting cue on its ticks. The pause arrives at 210 ms and is withdrawn at
// 230 ms, so the check at 250 ms drops it and the fade goes on to its end.
TEST_F(FadeControllerTest, WaitingCueThatTurnsInvalidIsSkippedAtTheNextCheck) {
    player.state = FakeSpotify::State::stopped;
    player.volume = 30;
    auto valid = std::make_shared<bool>(true);
    submit("play", Action::spotifyPlay, 10);
    at(210ms, [&] { submit("pause", Action::spotifyPause, 0, valid); });
    at(230ms, [&] { *valid = false; }); // before the ramp's next step at 250 ms
    settle();
    EXPECT_EQ(outcome("pause"), skipped);
    EXPECT_EQ(outcome("play"), std::nullopt); // never pre-empted by an invalid cue
    EXPECT_EQ(player.volume, 30);
}

TEST_F(FadeControllerTest, InvalidCueIsSkippedWhenTheWorkerTakesIt) {
    auto valid = std::make_shared<bool>(false);
    submit("play", Action::spotifyPlay, 0, valid);
    settle();
    EXPECT_EQ(outcome("play"), skipped);
    EXPECT_TRUE(commands.empty());
}

// Taking the waiting cue hands over the duty to complete it. The worker then finds nothing to run,
// and a completion of its own would raise the count to two.
TEST_F(FadeControllerTest, TakenPendingCueIsLeftToTheCaller) {
    submit("play", Action::spotifyPlay, 0);
    const auto taken = controller->takePending();
    ASSERT_TRUE(taken);
    taken->completed(QStringLiteral("Discarded because the receiver stopped"));
    settle();
    EXPECT_EQ(outcome("play"), QStringLiteral("Discarded because the receiver stopped"));
    EXPECT_TRUE(commands.empty());
}

TEST_F(FadeControllerTest, FailureMidFadeRecoversTheBaselineWhilePlaying) {
    player.state = FakeSpotify::State::stopped;
    player.volume = 60;
    int sets = 0;
    player.failure = [&](const FakeSpotify::Call& call) -> std::optional<QString> {
        // The count rises on volume calls only, and the tenth is the single one refused. The first
        // of them is the silencing zero.
        if (call.kind == Kind::setVolume && ++sets == 10)
            return QStringLiteral("Spotify got an error.");
        return std::nullopt;
    };
    submit("play", Action::spotifyPlay, 30);
    settle();
    EXPECT_EQ(outcome("play"), QStringLiteral("Spotify got an error."));
    const auto volumes = player.volumesSet();
    const int reached = volumes[8]; // the last value that was set before the failure
    // The log includes the refused tenth attempt at index 9, so index 8 holds the volume actually
    // reached and recovery begins at index 10. As Spotify is playing, it climbs back over 2 tenths
    // instead of jumping.
    EXPECT_EQ(std::vector<int>(volumes.begin() + 10, volumes.end()), planned(reached, 60, 2));
    EXPECT_EQ(player.volume, 60);
    EXPECT_FALSE(storedRecovery());
    EXPECT_FALSE(controller->baseline());
}

// Nothing is audible while Spotify is paused, so the volume goes from 0 straight to 45 without a
// recovery ramp.
TEST_F(FadeControllerTest, FailedCommandRestoresDirectlyWhenNotPlaying) {
    player.state = FakeSpotify::State::paused;
    player.volume = 45;
    commandFailure = QStringLiteral("The track could not be played.");
    submit("track", Action::spotifyTrack, 20);
    settle();
    EXPECT_EQ(outcome("track"), commandFailure);
    EXPECT_EQ(player.volumesSet(), (std::vector<int>{0, 45}));
    EXPECT_FALSE(storedRecovery());
}

TEST_F(FadeControllerTest, FailingRecoveryKeepsTheStoredVolumeAndSaysWhy) {
    player.state = FakeSpotify::State::stopped;
    player.volume = 50;
    // A request for 50 reads back as 48, so neither the fade nor its recovery can reach the
    // intended volume. The cue's text therefore joins the original failure with the reason
    // recovery failed, and both the baseline and the stored 50 stay for a later attempt.
    player.storedVolume = [](int set) { return std::max(0, set - 2); }; // always lands two steps short
    submit("play", Action::spotifyPlay, 10);
    settle();
    EXPECT_EQ(outcome("play"), notRestored + QStringLiteral(" Volume recovery failed: ") + notRestored);
    EXPECT_EQ(storedRecovery(), 50);
    EXPECT_EQ(controller->baseline(), (SpotifyFadeController::Baseline{player.pid, 50}));
    EXPECT_EQ(controller->recoveryVolume(), 50);
    // The recovery ramp, then three restore tries about 150 ms apart.
    const auto calls = player.calls();
    std::vector<Instant> restores;
    for (const auto& call : calls) {
        if (call.kind == Kind::setVolume && call.value == 50)
            restores.push_back(call.at);
    }
    ASSERT_EQ(restores.size(), 5u); // end of the ramp, end of the recovery ramp, three restores
    EXPECT_EQ(restores[3] - restores[2], 150ms);
    EXPECT_EQ(restores[4] - restores[3], 150ms);
}

// The request for 50 lands on 49, so one more request for 51 brings it to 50. A shortfall of one
// is corrected this way and is not a failure, unlike the shortfall of two above.
TEST_F(FadeControllerTest, VolumeOneShortIsCorrectedOnce) {
    player.state = FakeSpotify::State::stopped;
    player.volume = 50;
    player.storedVolume = [](int set) { return set > 0 ? set - 1 : 0; }; // Spotify's steps land one short
    submit("play", Action::spotifyPlay, 10);
    settle();
    EXPECT_EQ(outcome("play"), std::nullopt);
    const auto volumes = player.volumesSet();
    EXPECT_EQ(std::vector<int>(volumes.end() - 2, volumes.end()), (std::vector<int>{50, 51}));
    EXPECT_EQ(player.volume, 50);
}

TEST_F(FadeControllerTest, PauseThatNeverShowsFailsAfterTwoSecondsAndRecovers) {
    player.state = FakeSpotify::State::playing;
    player.volume = 35;
    player.ignoresPlayback = true;
    submit("pause", Action::spotifyPause, 10);
    Instant pausedAt{};
    // Can still be installed after submit(), because the worker does not start until settle()
    // runs.
    player.failure = [&](const FakeSpotify::Call& call) -> std::optional<QString> {
        if (call.kind == Kind::setPlaying)
            pausedAt = call.at;
        return std::nullopt;
    };
    settle();
    EXPECT_EQ(outcome("pause"), QStringLiteral("Spotify did not pause."));
    Instant lastStateRead{};
    for (const auto& call : player.calls()) {
        // Keeps the last state read up to the 2 s limit and ignores later ones. That it falls
        // exactly at 2 s shows the state is checked once more at the deadline before giving up.
        if (call.kind == Kind::isPlaying && call.at - pausedAt <= 2s)
            lastStateRead = call.at;
    }
    EXPECT_EQ(lastStateRead - pausedAt, 2s);
    EXPECT_EQ(player.volume, 35); // still playing, so faded back over 2 tenths
    EXPECT_EQ(player.volumesSet().back(), 35);
    EXPECT_FALSE(storedRecovery());
}

TEST_F(FadeControllerTest, PlayThatNeverStartsFailsAfterTwoSecondsAndRestoresTheVolume) {
    player.state = FakeSpotify::State::stopped;
    player.volume = 60;
    player.ignoresPlayback = true;
    Instant playAskedAt{};
    player.failure = [&](const FakeSpotify::Call& call) -> std::optional<QString> {
        if (call.kind == Kind::setPlaying)
            playAskedAt = call.at;
        return std::nullopt;
    };
    submit("play", Action::spotifyPlay, 30);
    settle();
    EXPECT_EQ(outcome("play"), QStringLiteral("Spotify did not start playback."));
    Instant lastStateRead{};
    for (const auto& call : player.calls()) {
        if (call.kind == Kind::isPlaying && call.at > playAskedAt && call.at - playAskedAt <= 2s)
            lastStateRead = call.at;
    }
    EXPECT_EQ(lastStateRead - playAskedAt, 2s);
    // Playback is requested once and then only watched; the request is not repeated during the two
    // seconds.
    EXPECT_EQ(player.count(Kind::setPlaying), 1);
    // Silenced for the fade-in that never came, then given its volume back without a ramp, as it is not playing.
    EXPECT_EQ(player.volumesSet(), (std::vector<int>{0, 60}));
    EXPECT_EQ(player.volume, 60);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(storedRecovery());
    EXPECT_FALSE(controller->baseline());
}

// A stored 0 could not be told from a volume that needs no recovery, and restoring it would leave
// Spotify silent. The hook checks at each player call, so even a brief write would be noticed.
TEST_F(FadeControllerTest, BaselineOfSilenceIsNeverStored) {
    player.state = FakeSpotify::State::playing;
    player.volume = 0;
    player.failure = [&](const FakeSpotify::Call&) -> std::optional<QString> {
        EXPECT_FALSE(desktop.keyValueStore().contains(recoveryKey));
        return std::nullopt;
    };
    submit("pause", Action::spotifyPause, 10);
    settle();
    EXPECT_EQ(outcome("pause"), std::nullopt);
    EXPECT_EQ(player.state, FakeSpotify::State::paused);
}

// Spotify at 0 with a stored 45 looks like an interrupted fade, so the volume climbs back over 2
// tenths. The stored value also sends the play cue through the player instead of through its
// command.
TEST_F(FadeControllerTest, StoredVolumeFromACrashIsRestoredWhenSpotifyIsSilent) {
    desktop.keyValueStore().setInteger(recoveryKey, 45);
    player.state = FakeSpotify::State::playing;
    player.volume = 0;
    make();
    EXPECT_EQ(controller->recoveryVolume(), 45);
    submit("play", Action::spotifyPlay, 0); // no fade, but a stored volume needs Spotify
    settle();
    EXPECT_EQ(outcome("play"), std::nullopt);
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(player.volumesSet(), planned(0, 45, 2));
    EXPECT_EQ(player.volume, 45);
    EXPECT_FALSE(storedRecovery());
}

// A volume of 20 means Spotify is no longer silent, so it has been changed since. The stored 45 is
// out of date and is removed without being applied.
TEST_F(FadeControllerTest, StoredVolumeIsForgottenWhenSpotifyIsNotSilent) {
    desktop.keyValueStore().setInteger(recoveryKey, 45);
    player.state = FakeSpotify::State::playing;
    player.volume = 20;
    make();
    submit("play", Action::spotifyPlay, 0);
    settle();
    EXPECT_EQ(outcome("play"), std::nullopt);
    EXPECT_TRUE(player.volumesSet().empty());
    EXPECT_FALSE(storedRecovery());
    EXPECT_FALSE(controller->recoveryVolume());
}

// A baseline belongs to one process id. When the id changes between two cues, the volume of the
// new process is the one to keep.
TEST_F(FadeControllerTest, BaselineOfAnotherSpotifyProcessIsDropped) {
    player.state = FakeSpotify::State::playing;
    player.volume = 80;
    submit("pause", Action::spotifyPause, 20);
    at(1010ms, [&] {
        player.pid = 5151; // Spotify restarted
        player.volume = 33;
        submit("play", Action::spotifyPlay, 20);
    });
    settle();
    EXPECT_EQ(outcome("pause"), superseded);
    EXPECT_EQ(outcome("play"), std::nullopt);
    EXPECT_EQ(player.volume, 33); // the old process's baseline of 80 is not applied to the new one
    EXPECT_FALSE(storedRecovery());
}

// The worker is queued but has not begun when the controller goes. Draining the main thread gives
// it its turn, and it must end without running a command or calling the player.
TEST_F(FadeControllerTest, ControllerGoneBeforeItsWorkerStartsLeavesNothingToRun) {
    submit("play", Action::spotifyPlay, 0);
    controller.reset();
    drainMainThread();
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(player.calls().empty());
}

// Destroyed while its worker waits inside a command, a Spotify event or a sleep: the worker ends at its next turn,
// sends nothing more, completes nothing and leaves a stored recovery volume for the next start.
struct DestroyedCase {
    const char* name;
    Action action;
    int tenths;
    FakeSpotify::State state;
    std::chrono::milliseconds eventCost;
    std::chrono::milliseconds stateDelay;
    std::chrono::milliseconds destroyAt;
    std::optional<qint64> stored; // what the user defaults hold when it goes, and keep after
};

class DestroyedMidCue : public FadeControllerTest, public ::testing::WithParamInterface<DestroyedCase> {};

TEST_P(DestroyedMidCue, WorkerEndsWithoutTouchingItOrSpotify) {
    const auto& param = GetParam();
    player.state = param.state;
    player.volume = 60;
    player.eventCost = param.eventCost;
    player.stateDelay = param.stateDelay;
    submit("cue", param.action, param.tenths);
    // Carries the worker's handle out of the controller, so the test can still wait for the worker
    // to end once the controller is gone.
    Completion<TaskHandle> destroyed;
    std::size_t callsBefore = 0;
    std::size_t commandsBefore = 0;
    at(param.destroyAt, [&] {
        callsBefore = player.calls().size();
        commandsBefore = commands.size();
        EXPECT_EQ(storedRecovery(), param.stored);
        // The handle has to be taken before the reset, as the controller is the only way to it.
        destroyed.complete(controller->worker());
        controller.reset();
    });
    // The completion is passed as an argument because a coroutine keeps copies of its parameters,
    // whereas captures live in the lambda object.
    runTask([](Completion<TaskHandle> destroyed) -> QCoro::Task<> {
        const TaskHandle worker = co_await destroyed;
        co_await worker.finished();
    }(destroyed));
    // Longer than the longest fade of 3 s and the 2 s wait for playback together, so a timer left
    // behind would fire here and show up in the counts.
    desktop.clock().advance(10s); // nothing may still be waiting to wake it
    drainMainThread();
    EXPECT_EQ(player.calls().size(), callsBefore);
    EXPECT_EQ(commands.size(), commandsBefore);
    // Without this, a case whose moment falls before the worker has done anything would pass
    // without testing an interruption.
    EXPECT_GT(callsBefore + commandsBefore, 0u) << "it must go while a cue runs";
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(storedRecovery(), param.stored);
}

// The times place the destruction inside one particular wait: 50 ms lies within the 100 ms
// command, 20 ms within the first 40 ms event, and 150 ms within the 400 ms before playback shows.
// In the first two no volume has been stored yet; in the others the baseline of 60 is already
// there.
INSTANTIATE_TEST_SUITE_P(
    Cases, DestroyedMidCue,
    ::testing::Values(
        DestroyedCase{"InItsCommand", Action::spotifyTrack, 0, FakeSpotify::State::playing, 0ms, 0ms, 50ms, {}},
        DestroyedCase{"InASpotifyEvent", Action::spotifyPlay, 30, FakeSpotify::State::stopped, 40ms, 0ms, 20ms, {}},
        DestroyedCase{"InAFadeStep", Action::spotifyPlay, 30, FakeSpotify::State::stopped, 0ms, 0ms, 520ms, 60},
        DestroyedCase{"InAFadeEvent", Action::spotifyPause, 20, FakeSpotify::State::playing, 30ms, 0ms, 400ms, 60},
        DestroyedCase{"WaitingForPlayback", Action::spotifyPlay, 10, FakeSpotify::State::stopped, 0ms, 400ms, 150ms,
                      60}),
    [](const auto& info) { return info.param.name; });

struct StoredCase {
    const char* name;
    // A variant, so that a case can also store something that is not a number. The text "50" is
    // refused although it would convert to a valid volume.
    QVariant stored;
    std::optional<int> recovery;
};

class StoredRecoveryVolume : public FadeControllerTest, public ::testing::WithParamInterface<StoredCase> {};

// Zero is refused as well, since restoring silence would recover nothing. A refused value stays in
// the store: making the controller only reads the key.
TEST_P(StoredRecoveryVolume, OnlyOneToHundredIsTaken) {
    desktop.keyValueStore().setValue(recoveryKey, GetParam().stored);
    make();
    EXPECT_EQ(controller->recoveryVolume(), GetParam().recovery);
    EXPECT_EQ(desktop.keyValueStore().value(recoveryKey), GetParam().stored); // the key is not touched
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredRecoveryVolume,
                         ::testing::Values(StoredCase{"Zero", 0, std::nullopt}, StoredCase{"One", 1, 1},
                                           StoredCase{"Hundred", 100, 100}, StoredCase{"AboveRange", 101, std::nullopt},
                                           StoredCase{"Negative", -20, std::nullopt},
                                           StoredCase{"NotANumber", QStringLiteral("50"), std::nullopt}),
                         [](const auto& info) { return info.param.name; });

} // namespace
