/*
 * Tests how a sequence runs from start to end: the checks before step one, the steps going through
 * the action and script queues, the waits, and what ends a run early. A run starts either by hand
 * through testSequence or from a cue through startFromOSC, and the difference matters, because a
 * receiver stop or an edit ends a cue-started run. Time is virtual, so a wait passes only when a
 * test moves the desktop's clock. The outcome is read from the sequence's own cue, which holds an
 * overall status and one status per step.
 */
#include "ScriptQueueTestAccess.hpp"

#include "Runtime/MainThread.hpp"

#include <functional>

namespace {

using namespace std::chrono_literals;
using Status = CueActivity::Status;

const QString address = QStringLiteral("/show/sequence");

// Tenths of a second: 15 is 1.5 seconds and 600 is 60, the longest wait that validation lets
// through.
SequenceStep waitStep(qint64 tenths) {
    return SequenceStep::Wait{.id = QUuid::createUuid(), .tenths = tenths};
}

Mapping builtIn(Action action, std::optional<QString> fixedSlide = std::nullopt) {
    return Mapping(address, action, {}, std::move(fixedSlide));
}

// The id is left as SequenceMapping makes it. Two sequences built here count as different even
// with equal names, and a copy counts as the same one.
SequenceMapping sequenceOf(QList<SequenceStep> steps, const QString& name = QStringLiteral("Show")) {
    SequenceMapping sequence;
    sequence.name = name;
    sequence.address = address;
    sequence.steps = std::move(steps);
    return sequence;
}

class SequenceRunnerTest : public QueueModelTest {
protected:
    void SetUp() override {
        makeQueueModel();
        // Accessibility is on for each test, so a step is blocked for lack of it only where a test
        // turns it off.
        desktop.accessibility().setEnabled(true);
    }

    // A cue-started run: the receiver listening and the sequence in its table, as dispatch finds it.
    QUuid startFromOSC(const SequenceMapping& sequence, std::optional<qint32> slide = std::nullopt) {
        VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::listening);
        // Works on a copy of the current table, so sequences mapped earlier stay in it.
        AddressTable<SequenceMapping> table = model->sequenceTable();
        table.insert(sequence.address, sequence);
        QueueTestAccess::setSequenceTable(*model, std::move(table));
        const auto id = model->receiveCue(sequence.address, sequence.name);
        // Comes last: a cue-started run depends on the listener state and on its mapping, so both
        // must be in place first.
        QueueTestAccess::startSequence(*model, sequence, slide, true, id);
        return id;
    }

    // Also needs the set of running sequences to be empty, so this stays false while any other
    // sequence is still running.
    bool ended(const QUuid& id) const {
        const auto status = cue(id)->status;
        return status != Status::running && status != Status::received && model->sequencesRunning().empty();
    }

    // Runs the event loop with virtual time moving on until the cue's run has ended.
    void runToEnd(const QUuid& id) {
        ASSERT_TRUE(waitUntil([&] {
            // The clock stands still while a command is held, so no deadline can pass ahead of an
            // answer the test has yet to give.
            if (!ended(id) && fakes.heldCommands.empty())
                desktop.clock().advanceToNextDeadline();
            return ended(id);
        }));
    }

    std::optional<QString> stepDetail(const QUuid& id, qsizetype index) const { return cue(id)->steps[index].detail; }
};

TEST_F(SequenceRunnerTest, StepsRunInOrderThroughTheirQueuesWithTheirResults) {
    const auto next = builtIn(Action::keynoteNext);
    const auto action = script(QStringLiteral("Lights"), address);
    const auto id = model->testSequence(sequenceOf({next, waitStep(15), action}), std::nullopt);
    // testSequence returns once the run is set up: the cue is running, but its steps are still
    // received until the event loop turns.
    EXPECT_EQ(cue(id)->status, Status::running);
    EXPECT_EQ(stepStatuses(id), (QList<Status>{Status::received, Status::received, Status::received}));

    const auto started = desktop.clock().now();
    ASSERT_TRUE(waitUntil([this] {
        // Time moves only until the script has started, so the clock then shows exactly how long
        // the steps before it took.
        if (scripts.running.empty())
            desktop.clock().advanceToNextDeadline();
        return scripts.running.size() == 1;
    }));
    // The command took no virtual time, so the whole difference is the wait: 15 tenths, or 1500
    // ms.
    EXPECT_EQ(desktop.clock().now() - started, 1500ms);
    EXPECT_EQ(stepStatuses(id), (QList<Status>{Status::completed, Status::completed, Status::running}));
    scripts.finish();
    runToEnd(id);

    EXPECT_EQ(cue(id)->status, Status::completed);
    EXPECT_EQ(cue(id)->detail, std::nullopt);
    EXPECT_EQ(stepStatuses(id), (QList<Status>{Status::completed, Status::completed, Status::completed}));
    // The expected text is built from the mapping's own request, so this checks that the step sent
    // that same command.
    EXPECT_TRUE(fakes.calls.contains(FakeCollaborators::describe(*next.request(std::nullopt, false))));
    // The queues log against the sequence's cue; a hand-started run's scripts run as tests.
    QStringList lines;
    // The log has its newest entry first; prepending turns the lines into the order in which they
    // happened.
    for (const auto& entry : model->log())
        if (entry.cueID == id)
            lines.prepend(entry.text);
    EXPECT_EQ(lines, (QStringList{"Running Impress Next.", "Completed Impress Next.", "Running Test · Lights.",
                                  "Completed Test · Lights."}));
}

TEST_F(SequenceRunnerTest, WaitSleepsItsTenthsOnTheMonotonicClock) {
    const auto id = model->testSequence(sequenceOf({waitStep(600)}), std::nullopt);
    // Lets the run reach its wait before the clock moves, so the deadline is set from the time
    // noted below.
    drainMainThread();
    const auto started = desktop.clock().now();
    // Checks both sides of the deadline: after 59.9 seconds the wait must still be running, and
    // the last 100 ms must end it.
    desktop.clock().advance(59'900ms);
    drainMainThread();
    EXPECT_EQ(cue(id)->status, Status::running);
    desktop.clock().advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return ended(id); }));
    EXPECT_EQ(cue(id)->status, Status::completed);
    EXPECT_EQ(desktop.clock().now() - started, 60s);
}

// A wait counts from the moment the step before it ended, not from the later turn on which the run goes on: the gap
// between the steps around it is the wait asked for.
TEST_F(SequenceRunnerTest, AWaitCountsFromTheEndOfTheStepBefore) {
    // Holding commands lets the test decide at which virtual moment the first step ends.
    fakes.holdCommands = true;
    const auto id = model->testSequence(
        sequenceOf({builtIn(Action::keynoteNext), waitStep(10), builtIn(Action::keynotePrevious)}), std::nullopt);
    ASSERT_TRUE(waitUntil([this] { return fakes.heldCommands.size() == 1; }));
    // The moment the first step ends, as the command is released next. In this test the name hides
    // the fixture's ended method.
    const auto ended = desktop.clock().now();
    fakes.release();
    // Behind the command's answer, which finishes the step, and before the run goes on: time passes meanwhile.
    postToMain([this] { desktop.clock().stall(300ms); });
    // The second held command is keynotePrevious, so its arrival marks the end of the wait. The
    // clock must not move once it is there.
    ASSERT_TRUE(waitUntil([this] {
        if (fakes.heldCommands.empty())
            desktop.clock().advanceToNextDeadline();
        return fakes.heldCommands.size() == 1;
    }));
    // The run went on 300 ms late, and the wait made up for it: 1000 ms in all, where a wait
    // counted from the later turn would give 1300 ms.
    EXPECT_EQ(desktop.clock().now() - ended, 1000ms);
    fakes.release();
    runToEnd(id);
    EXPECT_EQ(cue(id)->status, Status::completed);
}

TEST_F(SequenceRunnerTest, FifthSequenceAndSecondStartOfARunningOneAreRefused) {
    const QString refused = QStringLiteral("This sequence is already running or the sequence limit was reached.");
    QList<SequenceMapping> running;
    for (int i = 0; i < 4; ++i) {
        // Each has its own id, so these four are separate runs and fill the limit together.
        running.append(sequenceOf({waitStep(600)}, QStringLiteral("S%1").arg(i)));
        model->testSequence(running.last(), std::nullopt);
    }
    EXPECT_EQ(model->sequencesRunning().size(), 4u);
    const auto fifth = model->testSequence(sequenceOf({waitStep(10)}), std::nullopt);
    EXPECT_EQ(cue(fifth)->status, Status::skipped);
    EXPECT_EQ(cue(fifth)->detail, refused);
    // A sequence refused at the start gets no step list, unlike a blocked one, whose steps are
    // listed with their own statuses.
    EXPECT_TRUE(cue(fifth)->steps.isEmpty());

    // 60 seconds end all four waits at once, so the next refusal cannot come from the limit.
    desktop.clock().advance(60s);
    ASSERT_TRUE(waitUntil([this] { return model->sequencesRunning().empty(); }));
    model->testSequence(running[0], std::nullopt);
    // The same sequence is already running by hand. A start from a cue is refused too, so the two
    // kinds of run share one record of what is running.
    const auto again = startFromOSC(running[0]);
    EXPECT_EQ(cue(again)->status, Status::skipped);
    EXPECT_EQ(cue(again)->detail, refused);
    // Ends the hand-started run's wait. TearDown waits for the running sequences to be gone but
    // does not move the clock.
    desktop.clock().advance(60s);
}

TEST_F(SequenceRunnerTest, UnapprovedScriptLaterInTheSequenceBlocksItBeforeStepOne) {
    auto unapproved = script(QStringLiteral("Fog"), address);
    unapproved.setSource(QStringLiteral("echo edited"));
    // The script is the third step, behind a command and a wait that would both be able to run.
    const auto id = startFromOSC(sequenceOf({builtIn(Action::keynoteNext), waitStep(5), unapproved}));
    drainMainThread();

    EXPECT_EQ(cue(id)->status, Status::blocked);
    const QString reason = QStringLiteral("Approve Fog in the editor before running this sequence.");
    EXPECT_EQ(cue(id)->detail, reason);
    // The steps that could have run are skipped, and only the one at fault is blocked and carries
    // the reason.
    EXPECT_EQ(stepStatuses(id), (QList<Status>{Status::skipped, Status::skipped, Status::blocked}));
    EXPECT_EQ(stepDetail(id, 2), reason);
    // Not even the first step's command was sent, so the whole sequence is checked before anything
    // runs.
    EXPECT_TRUE(fakes.calls.isEmpty());
    EXPECT_TRUE(model->sequencesRunning().empty());
}

TEST_F(SequenceRunnerTest, ValidationFailureBlocksWithItsSentence) {
    // Zero tenths is below the shortest wait of one tenth. The outcome is there on return, without
    // a turn of the event loop.
    const auto id = model->testSequence(sequenceOf({waitStep(0), waitStep(5)}), std::nullopt);
    EXPECT_EQ(cue(id)->status, Status::blocked);
    EXPECT_EQ(cue(id)->detail, QStringLiteral("Wait must be from 0.1 to 60 seconds."));
    // A validation failure concerns the sequence as a whole, so here no step is marked blocked,
    // not even the one with the bad wait.
    EXPECT_EQ(stepStatuses(id), (QList<Status>{Status::skipped, Status::skipped}));
}

struct Preflight {
    const char* name;
    std::function<SequenceStep()> step;
    // Takes the base fixture because PreflightTest is declared further down; the functions cast to
    // it themselves.
    std::function<void(SequenceRunnerTest&)> arrange;
    std::optional<QString> reason; // none: the sequence runs
};

// The fixture's members are protected, so these public accessors open to the arrange functions
// what they need to change.
class PreflightTest : public SequenceRunnerTest, public ::testing::WithParamInterface<Preflight> {
public:
    FakeDesktop& fakeDesktop() { return desktop; }
    ProductPermissions::Status& keynote() { return keynoteStatus; }
    ProductPermissions::Status& spotifyState() { return spotifyStatus; }
    void probe() { checkPermissions(); }
};

VisualAction guided(VisualAction::Operation operation) {
    return VisualAction(QStringLiteral("Cue Lights"), address, QStringLiteral("com.example.lights"),
                        std::move(operation));
}

// The cast holds because arrange is called from PreflightTest's own test body, with that fixture
// as its argument.
const auto installed = [](SequenceRunnerTest& test) {
    static_cast<PreflightTest&>(test).fakeDesktop().applications().install(QStringLiteral("com.example.lights"),
                                                                           QStringLiteral("/Applications/Lights.app"));
};

TEST_P(PreflightTest, BlocksOnlyOnItsReason) {
    // An empty function tests false, which is how a case without preparation is written.
    if (GetParam().arrange)
        GetParam().arrange(*this);
    // The checks run inside testSequence, so a blocked result can be read straight away.
    const auto id = model->testSequence(sequenceOf({GetParam().step()}), std::nullopt);
    if (GetParam().reason) {
        EXPECT_EQ(cue(id)->status, Status::blocked);
        EXPECT_EQ(cue(id)->detail, GetParam().reason);
        EXPECT_EQ(stepDetail(id, 0), GetParam().reason);
    } else {
        EXPECT_EQ(cue(id)->status, Status::running);
        // Runs the step to its end so that nothing is left over for TearDown. The case is about
        // passing the checks, so the final status is not tested.
        runToEnd(id);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PreflightTest,
    ::testing::Values(
        Preflight{"GoToSlideWithoutSlide",
                  [] { return SequenceStep(builtIn(Action::keynoteGoto)); },
                  {},
                  "Supply a positive slide number."},
        Preflight{"KeynoteDenied", [] { return SequenceStep(builtIn(Action::keynoteNext)); },
                  [](SequenceRunnerTest& test) {
                      auto& self = static_cast<PreflightTest&>(test);
                      // Set before the probe, because the checks use the status the permission
                      // checker last received and not this field.
                      self.keynote() = ProductPermissions::Status::denied();
                      self.probe();
                  },
                  "Automation approval required for Impress."},
        Preflight{"SpotifyNeedsApproval", [] { return SequenceStep(builtIn(Action::spotifyPause)); },
                  [](SequenceRunnerTest& test) {
                      auto& self = static_cast<PreflightTest&>(test);
                      // An approval still to be given blocks with the same sentence as a denied
                      // one.
                      self.spotifyState() = ProductPermissions::Status::needsApproval();
                      self.probe();
                  },
                  "Automation approval required for Spotify."},
        Preflight{"KeynoteNotRunningDoesNotBlock", [] { return SequenceStep(builtIn(Action::keynoteNext)); },
                  [](SequenceRunnerTest& test) {
                      auto& self = static_cast<PreflightTest&>(test);
                      // This status says nothing against the permission, so the step is let
                      // through.
                      self.keynote() = ProductPermissions::Status::appNotRunning();
                      self.probe();
                  },
                  std::nullopt},
        Preflight{
            "NeverCheckedDoesNotBlock", [] { return SequenceStep(builtIn(Action::keynoteNext)); }, {}, std::nullopt},
        Preflight{"GuidedApplicationMissing",
                  [] { return SequenceStep(guided(VisualAction::OpenApp{})); },
                  {},
                  "The application for Cue Lights is unavailable."},
        Preflight{"GuidedApplicationInstalled", [] { return SequenceStep(guided(VisualAction::OpenApp{})); }, installed,
                  std::nullopt},
        Preflight{"ShortcutWithoutKeyboardPermission",
                  [] {
                      return SequenceStep(guided(VisualAction::Keyboard{
                          {.key = 1, .modifiers = 0x100000, .displayName = QStringLiteral("⌘S")}}));
                  },
                  [](SequenceRunnerTest& test) {
                      // The application is installed first; otherwise its absence could be the
                      // reason reported.
                      installed(test);
                      static_cast<PreflightTest&>(test).fakeDesktop().syntheticKeyboard().setMayPostEvents(false);
                  },
                  "Keyboard automation approval required."},
        Preflight{"MenuWithoutAccessibility",
                  [] {
                      return SequenceStep(guided(VisualAction::Menu{{QStringLiteral("File"), QStringLiteral("Open")}}));
                  },
                  [](SequenceRunnerTest& test) {
                      // As above, the application must be there before the missing approval can be
                      // what blocks the step.
                      installed(test);
                      static_cast<PreflightTest&>(test).fakeDesktop().accessibility().setEnabled(false);
                  },
                  "Accessibility approval required."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequenceRunnerTest, OSCSlideNumberReachesGoToSlide) {
    const auto go = builtIn(Action::keynoteGoto);
    // The mapping has no fixed slide, so the 3 can only come from the cue. Without a number the
    // same step is blocked before it runs.
    const auto id = startFromOSC(sequenceOf({go}), 3);
    runToEnd(id);
    EXPECT_EQ(cue(id)->status, Status::completed);
    EXPECT_TRUE(fakes.calls.contains(FakeCollaborators::describe(*go.request(3, false))));
}

TEST_F(SequenceRunnerTest, ReceiverStopDuringALongWaitEndsTheRunAtOnce) {
    const auto id = startFromOSC(sequenceOf({waitStep(600), builtIn(Action::keynoteNext), waitStep(5)}));
    drainMainThread();
    const auto started = desktop.clock().now();
    desktop.clock().advance(10s);
    drainMainThread();
    // Makes sure the wait is under way, so that the stop meets a running step and not one about to
    // start.
    ASSERT_EQ(stepStatuses(id).front(), Status::running);

    model->stop();
    ASSERT_TRUE(waitUntil([&] { return ended(id); }));
    // Still 10 seconds: the wait was cut short, with 50 of its 60 seconds left and no further move
    // of the clock.
    EXPECT_EQ(desktop.clock().now() - started, 10s);
    EXPECT_EQ(cue(id)->status, Status::cancelled);
    EXPECT_EQ(cue(id)->detail, QStringLiteral("Mapping changed or receiver stopped."));
    EXPECT_EQ(stepStatuses(id), (QList<Status>{Status::cancelled, Status::skipped, Status::skipped}));
    // An interrupted step gets this text whatever its kind, even a wait that started nothing
    // outside.
    EXPECT_EQ(stepDetail(id, 0), QStringLiteral("An external action already started may have completed."));
    // The command after the wait was never sent.
    EXPECT_TRUE(fakes.calls.filter(QStringLiteral("run ")).isEmpty());
}

TEST_F(SequenceRunnerTest, ManualRunGoesOnThroughAReceiverStop) {
    // The receiver has to be listening for the stop below to change anything.
    VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::listening);
    const auto id = model->testSequence(sequenceOf({waitStep(600), builtIn(Action::keynoteNext)}), std::nullopt);
    drainMainThread();
    desktop.clock().advance(10s);
    model->stop();
    runToEnd(id);
    EXPECT_EQ(cue(id)->status, Status::completed);
    EXPECT_EQ(stepStatuses(id), (QList<Status>{Status::completed, Status::completed}));
    // The command is sent after the stop, once the rest of the wait has passed.
    EXPECT_EQ(fakes.calls.filter(QStringLiteral("run ")).size(), 1);
}

TEST_F(SequenceRunnerTest, EditWhileAStepRunsCancelsTheRunWhenTheStepEnds) {
    // With the command held, the first step stays in progress while the table is edited around it.
    fakes.holdCommands = true;
    auto sequence = sequenceOf({builtIn(Action::keynoteNext), builtIn(Action::keynotePrevious)});
    const auto id = startFromOSC(sequence);
    ASSERT_TRUE(waitUntil([this] { return fakes.heldCommands.size() == 1; }));

    // An unrelated edit leaves it alone; an edit of the sequence itself ends it when the running step ends.
    AddressTable<SequenceMapping> table = model->sequenceTable();
    // A different sequence at its own address, so adding it leaves the running one's entry
    // unchanged.
    auto other = sequenceOf({waitStep(5)}, QStringLiteral("Other"));
    other.address = QStringLiteral("/show/other");
    table.insert(other.address, other);
    QueueTestAccess::setSequenceTable(*model, table);
    auto edited = sequence;
    // The copy keeps its id and address, so this is an edit of the running sequence and not a new
    // one.
    edited.name = QStringLiteral("Edited");
    table.insert(address, edited);
    QueueTestAccess::setSequenceTable(*model, table);
    // Replacing the table through the test access does not cancel anything, so the cancel that
    // goes with a save is made here.
    QueueTestAccess::cancelSequence(*model, sequence.id);
    drainMainThread();
    // Cancelling does not break off a command already sent; the run has to wait for its answer.
    EXPECT_EQ(cue(id)->status, Status::running);

    fakes.release();
    runToEnd(id);
    EXPECT_EQ(cue(id)->status, Status::cancelled);
    // The first step counts as cancelled although its command was answered, since the run was
    // cancelled while it was in progress.
    EXPECT_EQ(stepStatuses(id), (QList<Status>{Status::cancelled, Status::skipped}));
    EXPECT_EQ(stepDetail(id, 0), QStringLiteral("An external action already started may have completed."));
    // The one call is the first command, so the second step never reached the queue.
    EXPECT_EQ(fakes.calls.size(), 1);
}

TEST_F(SequenceRunnerTest, StepBehindAFullActionQueueFails) {
    fakes.holdCommands = true;
    // One more than the limit: the first job is taken up and held, and the rest fill every waiting
    // place.
    for (std::size_t i = 0; i <= VarnelModel::actionQueueLimit; ++i)
        VarnelModelTestAccess::enqueue(
            *model, {.work = VarnelModel::Work::builtIn(ActionRequest(Command{QStringLiteral("/bin/true"), {}}),
                                                        Action::keynoteNext)});
    ASSERT_EQ(model->jobs().size(), VarnelModel::actionQueueLimit);
    const auto id = model->testSequence(sequenceOf({builtIn(Action::keynoteNext), waitStep(5)}), std::nullopt);
    // The refusal needs no time to pass, and the held command would keep runToEnd from moving the
    // clock anyway.
    ASSERT_TRUE(waitUntil([&] { return ended(id); }));
    EXPECT_EQ(cue(id)->status, Status::failed);
    EXPECT_EQ(cue(id)->detail, QStringLiteral("Action queue full."));
    // A full queue fails the step that met it, and the run stops there instead of trying again
    // later.
    EXPECT_EQ(stepStatuses(id), (QList<Status>{Status::failed, Status::skipped}));
}

TEST_F(SequenceRunnerTest, FailedStepStopsTheRunWithItsText) {
    // The first command to run takes this result, which makes the first step fail.
    fakes.commandResults.push_back(QStringLiteral("Command exited with status 1."));
    const auto id = model->testSequence(sequenceOf({builtIn(Action::keynoteNext), waitStep(5)}), std::nullopt);
    runToEnd(id);
    EXPECT_EQ(cue(id)->status, Status::failed);
    // The failed step's text becomes the detail of the whole sequence, and the wait behind it is
    // skipped.
    EXPECT_EQ(cue(id)->detail, QStringLiteral("Command exited with status 1."));
    EXPECT_EQ(stepStatuses(id), (QList<Status>{Status::failed, Status::skipped}));
}

} // namespace
