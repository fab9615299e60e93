/*
 * Follows a Spotify cue from the model through the fade controller and back into the cue's status,
 * detail and log lines. The fixture wires a controller to a fake player for faded cues and to a
 * recording coroutine for plain commands, then hands that controller to the model. A test submits
 * a cue, schedules later events on the virtual clock while the fade runs, and drains the worker
 * before it reads the outcome. Reading earlier would find the cue still running, as the first test
 * shows.
 */
#include "VarnelModelFixture.hpp"

#include "Executors/SpotifyFadeController.hpp"
#include "support/FakeSpotify.hpp"

#include "Platform/Sleep.hpp"

using namespace std::chrono_literals;
using Status = CueActivity::Status;

namespace {

// These details are matched character for character, so a change of wording in the code under test
// has to be repeated here.
const QString superseded = QStringLiteral("Superseded by a newer Spotify cue");
const QString skipped = QStringLiteral("Skipped queued cue because its mapping changed or the receiver stopped");

// Leaving out fadeTenths keeps it empty rather than zero; the pause mapping uses this to reach the
// path without a fade.
Mapping spotifyMapping(const QString& address, Action action, std::optional<qint64> fadeTenths = std::nullopt) {
    Mapping mapping(address, action);
    mapping.fadeTenths = fadeTenths;
    return mapping;
}

class SpotifySubmission : public ModelTest {
protected:
    // Builds the shared state in dependency order: the controller, the model that takes it, then
    // the table and a listening receiver, without which a waiting cue would be skipped. The player
    // starts paused at volume 60, so a play cue has a fade to run and a known level to end on.
    void SetUp() override {
        auto collaborators = fakes.make();
        controller = std::make_shared<SpotifyFadeController>(
            player.transport(), &desktop.keyValueStore(),
            [this](SpotifyRequest request) -> QCoro::Task<std::optional<QString>> {
                commands.append(request.uri);
                // Keeps the command unfinished for 100 ms. The failure text is read afterwards,
                // and an empty one means success.
                co_await sleepFor(100ms);
                std::optional<QString> result = commandFailure;
                co_return result;
            });
        // The fixture keeps its own share of the controller, so tests can drain it or take its
        // waiting request directly.
        collaborators.spotifyController = controller;
        model = std::make_unique<VarnelModel>(desktop.keyValueStore(), std::move(collaborators));
        // Twenty tenths make a two-second fade, so events scheduled at 300, 500 or 1200 ms land
        // while this cue is still running.
        play = spotifyMapping(QStringLiteral("/spotify/play"), Action::spotifyPlay, 20);
        pause = spotifyMapping(QStringLiteral("/spotify/pause"), Action::spotifyPause);
        install({play, pause});
        VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::listening);
        player.state = FakeSpotify::State::paused;
        player.volume = 60;
    }
    void TearDown() override {
        // The command coroutine writes to members of this fixture, so the worker has to finish
        // before the base class tears down.
        spotifyIdle();
        ModelTest::TearDown();
    }

    void install(QList<Mapping> mappings) {
        AddressTable<Mapping> table;
        for (const auto& mapping : mappings)
            table.insert(mapping.address, mapping);
        VarnelModelTestAccess::setTable(*model, table);
    }

    // A received cue for `mapping`, submitted as dispatch submits it.
    QUuid receive(const Mapping& mapping, const QString& label) {
        // The cue is recorded before it is submitted, because the id returned here ties the later
        // outcome and log lines to it.
        const QUuid id = model->receiveCue(mapping.address, mapping.displayName);
        VarnelModelTestAccess::submitSpotify(*model, mapping, label, true, id);
        return id;
    }

    // Throws when no cue has the id, so a wrong id stops the test at the lookup instead of in a
    // misleading comparison.
    const CueActivity& cue(const QUuid& id) const {
        for (const auto& cue : model->cues()) {
            if (cue.id == id)
                return cue;
        }
        throw std::runtime_error("no such cue");
    }
    // Every log line of the cue, oldest first.
    QStringList linesOf(const QUuid& id) const {
        QStringList lines;
        for (const auto& entry : model->log()) {
            // The model's log runs newest first; prepending turns it round, so last() in the tests
            // is the cue's final line.
            if (entry.cueID == id)
                lines.prepend(entry.text);
        }
        return lines;
    }

    // The delay counts from the moment of this call. Callbacks capture test locals by reference,
    // so the test has to drain the controller before those locals go out of scope.
    void at(std::chrono::nanoseconds after, std::function<void()> fn) {
        desktop.clock().schedule(desktop.clock().now() + after, std::move(fn));
    }
    static QCoro::Task<> idle(SpotifyFadeController& controller) {
        // Looks again after a worker ends, because another may have started by then and a single
        // wait would miss it.
        while (controller.hasWorker())
            co_await controller.worker().finished();
    }
    void spotifyIdle() { runTask(idle(*controller)); }

    FakeSpotify player;
    std::shared_ptr<SpotifyFadeController> controller;
    QStringList commands;
    std::optional<QString> commandFailure;
    Mapping play;
    Mapping pause;
};

TEST_F(SpotifySubmission, ReceivedCueRunsAndCompletes) {
    const QUuid id = receive(play, QStringLiteral("/spotify/play → Spotify Play"));
    EXPECT_EQ(cue(id).status, Status::running);
    spotifyIdle();
    EXPECT_EQ(cue(id).status, Status::completed);
    EXPECT_EQ(cue(id).detail, std::nullopt);
    EXPECT_EQ(linesOf(id), (QStringList{QStringLiteral("Running /spotify/play → Spotify Play."),
                                        QStringLiteral("Completed /spotify/play → Spotify Play.")}));
    EXPECT_TRUE(player.isPlaying());
    // The fade has to end at the level the player had before the cue.
    EXPECT_EQ(player.volume, 60);
}

TEST_F(SpotifySubmission, MappingWithoutFadeIsSubmittedWithZeroTenths) {
    const QUuid id = receive(pause, QStringLiteral("pause"));
    spotifyIdle();
    EXPECT_EQ(cue(id).status, Status::completed);
    EXPECT_EQ(commands.size(), 1); // no fade: the request alone, no volume call
    EXPECT_TRUE(player.calls().empty());
}

TEST_F(SpotifySubmission, FailureTextMarksTheCueFailed) {
    commandFailure = QStringLiteral("Spotify got an error: Can’t pause.");
    const QUuid id = receive(pause, QStringLiteral("pause"));
    spotifyIdle();
    EXPECT_EQ(cue(id).status, Status::failed);
    EXPECT_EQ(cue(id).detail, commandFailure);
    EXPECT_EQ(linesOf(id).last(), QStringLiteral("pause · ") + *commandFailure);
}

TEST_F(SpotifySubmission, ACuePlayedWithoutItsFadeIsIncomplete) {
    player.ignoresVolume = true;
    const QUuid id = receive(play, QStringLiteral("play"));
    spotifyIdle();
    const QString text =
        QStringLiteral("Spotify played without the fade: it ignores volume changes from other programs.");
    // Playback did start, so the cue has not failed, but the requested fade was lost, so it does
    // not count as completed either.
    EXPECT_EQ(cue(id).status, Status::incomplete);
    EXPECT_EQ(cue(id).detail, text);
    EXPECT_EQ(linesOf(id).last(), QStringLiteral("play · ") + text);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(player.volumesSet().empty());
}

TEST_F(SpotifySubmission, SameCueWhileRunningIsAlreadyRunning) {
    const QUuid first = receive(play, QStringLiteral("play"));
    QUuid second;
    // At 500 ms a quarter of the two-second fade has passed, so the second cue meets the same
    // mapping still running.
    at(500ms, [&] { second = receive(play, QStringLiteral("play")); });
    spotifyIdle();
    EXPECT_EQ(cue(second).status, Status::skipped);
    EXPECT_EQ(cue(second).detail, QStringLiteral("Already running"));
    EXPECT_EQ(linesOf(second).last(), QStringLiteral("play · Already running"));
    EXPECT_EQ(cue(first).status, Status::completed);
}

TEST_F(SpotifySubmission, TwoQuickCuesSupersedeTheWaitingAndTheRunningOne) {
    const QUuid running = receive(play, QStringLiteral("play"));
    QUuid waiting, newest;
    at(300ms, [&] {
        waiting = receive(pause, QStringLiteral("pause"));
        // This request passes false where receive() passes true, so the replacement need not be an
        // OSC cue. It still carries an id, through which its outcome can be read.
        newest = model->receiveCue(pause.address, std::nullopt);
        VarnelModelTestAccess::submitSpotify(*model, pause, QStringLiteral("test"), false, newest);
    });
    spotifyIdle();
    EXPECT_EQ(cue(waiting).status, Status::skipped);
    EXPECT_EQ(cue(waiting).detail, superseded);
    EXPECT_EQ(cue(running).status, Status::skipped);
    EXPECT_EQ(cue(running).detail, superseded);
    EXPECT_EQ(cue(newest).status, Status::completed);
}

TEST_F(SpotifySubmission, StoppingTheReceiverSkipsAWaitingCueButNotTheRunningOne) {
    const QUuid running = receive(play, QStringLiteral("play"));
    QUuid waiting;
    at(300ms, [&] {
        waiting = receive(pause, QStringLiteral("pause"));
        VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::stopped);
    });
    spotifyIdle();
    EXPECT_EQ(cue(waiting).status, Status::skipped);
    EXPECT_EQ(cue(waiting).detail, skipped);
    EXPECT_EQ(cue(running).status, Status::completed);
    // The waiting pause was dropped before its command was sent, and the faded play goes through
    // the player's transport, so nothing reaches the command coroutine.
    EXPECT_TRUE(commands.isEmpty());
}

TEST_F(SpotifySubmission, EditingTheMappingSkipsItsWaitingCueAndAnUnchangedTableDoesNot) {
    receive(play, QStringLiteral("play"));
    QUuid edited, unchanged;
    at(300ms, [&] {
        edited = receive(pause, QStringLiteral("pause"));
        Mapping renamed = pause;
        // Only the display name differs, yet that is enough for the waiting pause to count as
        // changed.
        renamed.displayName = QStringLiteral("Pause");
        install({play, renamed});
    });
    at(1200ms, [&] {
        // The original table is put back before the cue arrives, so the second install is
        // identical to what the cue was received under. Play is still fading at 1200 ms, so this
        // pause has to wait too.
        install({play, pause});
        unchanged = receive(pause, QStringLiteral("pause again"));
        install({play, pause}); // saved again without a change
    });
    spotifyIdle();
    EXPECT_EQ(cue(edited).status, Status::skipped);
    EXPECT_EQ(cue(edited).detail, skipped);
    EXPECT_EQ(cue(unchanged).status, Status::completed);
}

TEST_F(SpotifySubmission, ManualTestStaysValidWhateverTheReceiverAndIsLoggedWithoutACue) {
    // A stopped receiver and a missing mapping each skip a waiting cue in the tests above; a
    // manual test has to run despite both.
    VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::stopped);
    install({});
    model->test(play, std::nullopt, false);
    spotifyIdle();
    const QStringList texts = logTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Running Test · Spotify Play.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Completed Test · Spotify Play.")));
    for (const auto& entry : model->log())
        EXPECT_EQ(entry.cueID, std::nullopt);
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(SpotifySubmission, DiscardedWaitingCueIsSkipped) {
    receive(play, QStringLiteral("play"));
    QUuid waiting;
    at(300ms, [&] {
        waiting = receive(pause, QStringLiteral("pause"));
        // Whoever takes the request out of the slot also takes on the duty to call completed;
        // otherwise the cue would be left without an outcome.
        auto taken = controller->takePending();
        ASSERT_TRUE(taken && taken->fromOSC);
        taken->completed(QStringLiteral("Discarded because the receiver stopped"));
    });
    spotifyIdle();
    EXPECT_EQ(cue(waiting).status, Status::skipped);
    EXPECT_EQ(linesOf(waiting).last(), QStringLiteral("pause · Discarded because the receiver stopped"));
}

TEST(SpotifySubmissionLifetime, CueOfAVanishedModelCompletesSilentlyAndTurnsInvalid) {
    FakeDesktop desktop;
    FakeCollaborators fakes;
    FakeSpotify player;
    auto controller = std::make_shared<SpotifyFadeController>(
        player.transport(), nullptr,
        [](SpotifyRequest) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    auto collaborators = fakes.make();
    collaborators.spotifyController = controller;
    auto model = std::make_unique<VarnelModel>(desktop.keyValueStore(), std::move(collaborators));
    const Mapping pause = spotifyMapping(QStringLiteral("/p"), Action::spotifyPause);
    VarnelModelTestAccess::submitSpotify(*model, pause, QStringLiteral("pause"), true, std::nullopt);
    ASSERT_TRUE(controller->pending());
    // Nothing has drained the main thread yet, so the request is still in the slot. Its callbacks
    // are copied out because they are called after the model is gone.
    const auto stillValid = controller->pending()->stillValid;
    const auto completed = controller->pending()->completed;
    model.reset();
    EXPECT_FALSE(stillValid());
    completed(QStringLiteral("Anything")); // nothing to write to, and no crash
    controller->takePending();
    drainMainThread(); // the worker finds the slot empty and ends
    EXPECT_FALSE(controller->hasWorker());
}

} // namespace
