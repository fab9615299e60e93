/*
 * Checks that quitting cancels what is running, refuses new work and asks to terminate once, after
 * the script and Spotify workers have ended. The fakes append each outside call to one list, so a
 * test can compare the exact order of mask cancels, script cancel and terminate. Quit takes effect
 * over several turns of the event loop, which is why the tests drain the main thread or poll after
 * calling it. The same idle conditions decide hasDrainedForUpdates, which is tested one cause at a
 * time.
 */
#include "ScriptQueueTestAccess.hpp"

#include "Executors/SpotifyFadeController.hpp"
#include "Platform/Sleep.hpp"
#include "support/FakeSpotify.hpp"

namespace {

using namespace std::chrono_literals;
using Status = CueActivity::Status;

const QString maskCancelled = QStringLiteral("mask.cancel Quorvel is quitting");

// A wait of 600 tenths is 60 seconds on the test clock. The sequence therefore keeps running until
// a test advances that clock or something cancels it.
SequenceMapping longWait() {
    SequenceMapping sequence;
    sequence.name = QStringLiteral("Walk-in");
    sequence.address = QStringLiteral("/show/walkin");
    sequence.steps = {SequenceStep::Wait{.id = QUuid::createUuid(), .tenths = 600}};
    return sequence;
}

class QuitTest : public QueueModelTest {
protected:
    void SetUp() override { makeQueueModel(); }

    qsizetype count(const QString& call) const { return fakes.calls.count(call); }
};

TEST_F(QuitTest, CancelsAndStopsThenWaitsForTheScriptBeforeTerminatingOnce) {
    VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::listening);
    const auto sequenceCue = model->testSequence(longWait(), std::nullopt);
    // The script does not end when asked to cancel. It stays busy until scripts.finish() is
    // called, which opens the gap in which quit has to wait.
    scripts.honourCancel = false;
    model->testLocalAction(script(QStringLiteral("Haze")));
    // Queued behind Haze. Quit discards it, so the call list at the end holds no run of this
    // script.
    model->testLocalAction(script(QStringLiteral("Waiting")));
    drainMainThread();
    const auto generation = model->transitionMaskGeneration();

    model->quit();
    EXPECT_TRUE(model->isQuitting());
    EXPECT_NE(model->listener(), VarnelModel::Listener::listening);
    EXPECT_NE(model->transitionMaskGeneration(), generation);
    EXPECT_EQ(count(maskCancelled), 1);
    drainMainThread();

    // The manual run is cancelled too; the script is asked to stop and quit waits for it.
    EXPECT_EQ(cue(sequenceCue)->status, Status::cancelled);
    EXPECT_EQ(cue(sequenceCue)->detail, QStringLiteral("Mapping changed or receiver stopped."));
    EXPECT_TRUE(model->sequencesRunning().empty());
    EXPECT_TRUE(model->localJobs().empty());
    EXPECT_EQ(count(QStringLiteral("cancel script")), 1);
    EXPECT_EQ(count(QStringLiteral("terminate")), 0);

    // Nothing new starts meanwhile.
    model->testLocalAction(script(QStringLiteral("Late")));
    model->test(Mapping(QStringLiteral("/x"), Action::keynoteNext), std::nullopt, false);
    EXPECT_THROW(model->testVisualAction(VisualAction(QStringLiteral("Open"), QStringLiteral("/open"),
                                                      QStringLiteral("com.example.app"), VisualAction::OpenApp{})),
                 InvalidSettings);
    const auto refused = model->testSequence(longWait(), std::nullopt);
    EXPECT_EQ(cue(refused)->status, Status::skipped);
    // A second quit while the first is waiting adds nothing, as the full call list below shows
    // with one quitting cancel and one terminate.
    model->quit();
    drainMainThread();
    EXPECT_TRUE(model->jobs().empty());
    EXPECT_TRUE(model->localJobs().empty());

    // The script ends now, and this is what lets terminate through.
    scripts.finish({{}, QStringLiteral("Cancelled.")});
    ASSERT_TRUE(waitUntil([this] { return count(QStringLiteral("terminate")) == 1; }));
    drainMainThread();
    // Compares the whole list, so an extra or misplaced call fails as well. The mask is cancelled
    // before the script, and terminate comes last.
    EXPECT_EQ(fakes.calls, (QStringList{"script Haze limit=30s", maskCancelled, "mask.cancel receiver stopped",
                                        "cancel script", "terminate"}));
    EXPECT_EQ(model->log().front().text, QStringLiteral("Test · Haze failed · Cancelled."));
    EXPECT_FALSE(model->isLocalBusy());
}

TEST_F(QuitTest, WithNothingRunningTerminatesAtOnce) {
    model->quit();
    drainMainThread();
    // The receiver was not listening, so the "receiver stopped" cancel seen in the test above is
    // absent.
    EXPECT_EQ(fakes.calls, (QStringList{maskCancelled, "terminate"}));
}

TEST_F(QuitTest, DrainedOnlyWhenStoppedAndEveryQueueAndSessionIsIdle) {
    EXPECT_TRUE(model->hasDrainedForUpdates());
    VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::listening);
    EXPECT_FALSE(model->hasDrainedForUpdates());
    VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::stopped);

    model->testLocalAction(script(QStringLiteral("Busy")));
    // Already false before the main thread has run, so work that is queued but not yet started
    // counts as well.
    EXPECT_FALSE(model->hasDrainedForUpdates());
    drainMainThread();
    scripts.finish();
    ASSERT_TRUE(waitUntil([this] { return !model->hasLocalWorker(); }));

    model->testSequence(longWait(), std::nullopt);
    EXPECT_FALSE(model->hasDrainedForUpdates());
    // Runs out the full 600 tenths of the wait, after which the sequence ends by itself.
    desktop.clock().advance(60s);
    ASSERT_TRUE(waitUntil([this] { return model->sequencesRunning().empty(); }));
    EXPECT_TRUE(model->hasDrainedForUpdates());

    // An open session is enough to hold the answer at false, even with the queues empty.
    fakes.session->open(QStringLiteral("libreoffice-impress"));
    EXPECT_FALSE(model->hasDrainedForUpdates());
}

// Quit lets the Spotify worker run to its end before it asks to terminate.
class QuitWithSpotify : public QueueModelTest {
protected:
    FakeSpotify player;
    std::shared_ptr<SpotifyFadeController> controller;

    // Builds the model itself so that a real fade controller over the fake player can be handed
    // in. The test keeps a share of the controller to ask about its worker.
    void SetUp() override {
        auto collaborators = fakes.make();
        controller = std::make_shared<SpotifyFadeController>(player.transport(), &desktop.keyValueStore(),
                                                             [](SpotifyRequest) -> QCoro::Task<std::optional<QString>> {
                                                                 // Makes each request last one second, so the worker
                                                                 // is still busy when quit is called.
                                                                 co_await sleepFor(1s);
                                                                 co_return std::nullopt;
                                                             });
        collaborators.spotifyController = controller;
        collaborators.terminate = [this] { fakes.calls.append(QStringLiteral("terminate")); };
        model = std::make_unique<VarnelModel>(desktop.keyValueStore(), std::move(collaborators));
    }
};

TEST_F(QuitWithSpotify, WaitsForTheSpotifyWorker) {
    model->test(Mapping(QStringLiteral("/spotify/pause"), Action::spotifyPause), std::nullopt, false);
    drainMainThread();
    ASSERT_TRUE(controller->hasWorker());
    model->quit();
    drainMainThread();
    EXPECT_FALSE(fakes.calls.contains(QStringLiteral("terminate")));
    EXPECT_FALSE(model->hasDrainedForUpdates());
    // Each poll moves the clock to the next deadline; otherwise the one-second request would never
    // finish and quit would wait until the poll gives up.
    ASSERT_TRUE(waitUntil([this] {
        desktop.clock().advanceToNextDeadline();
        return fakes.calls.contains(QStringLiteral("terminate"));
    }));
    EXPECT_FALSE(controller->hasWorker());
}

TEST_F(QuitWithSpotify, EndsTheWaitForASpotifyStillLaunchingAndCancelsItsCue) {
    // The launch takes 60 seconds and this test never advances the clock, so terminate can arrive
    // only if quit cuts the wait short.
    player.launchTime = 60s;
    Mapping play(QStringLiteral("/spotify/play"), Action::spotifyPlay);
    play.fadeTenths = 10;
    // Opens the cue first and submits the work under its id, so the cancel can be read back from
    // that cue.
    const QUuid id = model->receiveCue(play.address, play.displayName);
    VarnelModelTestAccess::submitSpotify(*model, play, QStringLiteral("Play"), false, id);
    drainMainThread();
    // Confirms that the launch is under way before quitting; otherwise the test might cancel work
    // that had not begun.
    ASSERT_EQ(player.count(FakeSpotify::Kind::prepare), 1);

    model->quit();
    ASSERT_TRUE(waitUntil([this] { return fakes.calls.contains(QStringLiteral("terminate")); }));
    EXPECT_EQ(cue(id)->status, Status::cancelled);
    EXPECT_EQ(cue(id)->detail, SpotifyTransport::quittingText);
    // No play command may reach the player after the cancel, or music would start as the program
    // leaves.
    EXPECT_EQ(player.count(FakeSpotify::Kind::setPlaying), 0);
    EXPECT_FALSE(controller->hasWorker());
}

} // namespace
