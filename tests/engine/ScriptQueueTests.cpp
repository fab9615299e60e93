/*
 * Tests the local script queue: its limit, its order, the second look at a mapping before a
 * waiting script starts, refusals, results and cancelling. Each test maps scripts, queues them for
 * a cue, as a test or as a sequence step, and then turns the event loop so that the worker starts
 * the first one. Scripts run one at a time, so a test steps through the queue by finishing the
 * running fake and waiting for the next call. Results show up in three places: the cue's status
 * and detail, the model's log, which has its newest entry first, and the texts gathered in
 * finished. The last test uses a real shell instead of the fake.
 */
#include "ScriptQueueTestAccess.hpp"

namespace {

using Status = CueActivity::Status;

class ScriptQueueTest : public QueueModelTest {
protected:
    void SetUp() override { makeQueueModel(); }

    // Puts the scripts in the table, as a save does.
    void map(std::initializer_list<LocalAction> actions) {
        // Builds a fresh table, so a script left out of the list is no longer mapped; calling this
        // again while jobs wait plays the part of an edit.
        AddressTable<LocalAction> table;
        for (const auto& action : actions)
            table.insert(action.address(), action);
        QueueTestAccess::setLocalTable(*model, std::move(table));
    }

    QUuid cueFor(const LocalAction& action) {
        // The cue has to exist before the job, since the job reports to it by id. The cue stays
        // received until the worker or a refusal changes it.
        const auto id = model->receiveCue(action.address(), action.name());
        QueueTestAccess::enqueueLocal(*model, action, false, id);
        return id;
    }

    // Finish texts of sequence steps, "<none>" for success.
    QStringList finished;

    // Each call makes a new cueID. The valid answer is fixed here, and finish appends to this
    // fixture's list, so the order of texts is the order in which steps ended.
    VarnelModel::SequenceWork stepWork(bool valid = true) {
        return {.cueID = QUuid::createUuid(),
                .valid = [valid] { return valid; },
                .finish =
                    [this](std::optional<QString> text) { finished.append(text.value_or(QStringLiteral("<none>"))); }};
    }

    void runEvents() { drainMainThread(); }
};

TEST_F(ScriptQueueTest, NinthWaitingScriptIsSkippedAndTheRunningOneGoesOn) {
    QList<LocalAction> actions;
    for (int i = 0; i < 10; ++i)
        actions.append(script(QStringLiteral("S%1").arg(i), QStringLiteral("/show/s%1").arg(i)));
    AddressTable<LocalAction> table;
    for (const auto& action : actions)
        table.insert(action.address(), action);
    QueueTestAccess::setLocalTable(*model, table);

    // Nine scripts fill the queue exactly: S0 runs and S1 to S8 are the eight that wait.
    for (int i = 0; i < 9; ++i)
        cueFor(actions[i]);
    runEvents();
    EXPECT_EQ(model->localJobs().size(), 8u);
    const auto refused = cueFor(actions[9]);
    EXPECT_EQ(cue(refused)->status, Status::skipped);
    EXPECT_EQ(cue(refused)->detail, QStringLiteral("Local action queue full."));
    EXPECT_EQ(model->log().front().text, QStringLiteral("Local action queue full · S9"));
    // The refusal is recorded on the cue itself, while its log line names no cue.
    EXPECT_EQ(model->log().front().cueID, std::nullopt);

    // A step has no cue status to set, so the same refusal reaches it through finish, at once and
    // before the event loop turns.
    QueueTestAccess::enqueueLocal(*model, actions[9], false, std::nullopt, stepWork());
    EXPECT_EQ(finished, QStringList{QStringLiteral("Local action queue full.")});

    runEvents();
    // Neither refusal disturbed S0, which is still the one script started.
    EXPECT_EQ(scriptCalls(), QStringList{QStringLiteral("script S0 limit=30s")});
    EXPECT_TRUE(model->isLocalBusy());
}

TEST_F(ScriptQueueTest, TestsRunNextAndTheNewestTestFirst) {
    const auto a = script(QStringLiteral("A"), QStringLiteral("/show/a"));
    const auto b = script(QStringLiteral("B"), QStringLiteral("/show/b"));
    map({a, b});
    cueFor(a);
    cueFor(b);
    // T1 goes ahead of the waiting B, then T2 goes ahead of T1, while A, queued first, keeps its
    // place. That gives A, T2, T1, B. The tests run although neither is in the table.
    model->testLocalAction(script(QStringLiteral("T1")));
    model->testLocalAction(script(QStringLiteral("T2")));
    for (int i = 0; i < 4; ++i) {
        // The call count shows that this is the next script and not the one just finished; the
        // size shows that no two run together.
        ASSERT_TRUE(waitUntil([this, i] { return scripts.running.size() == 1 && scriptCalls().size() == i + 1; }));
        scripts.finish();
    }
    EXPECT_EQ(scriptCalls(),
              (QStringList{"script A limit=30s", "script T2 limit=30s", "script T1 limit=30s", "script B limit=30s"}));
}

TEST_F(ScriptQueueTest, ScriptEditedWhileWaitingIsSkippedButATestIsNotCheckedAgain) {
    // This one occupies the worker, so the three jobs behind it are still waiting when the table
    // changes.
    const auto first = script(QStringLiteral("First"), QStringLiteral("/show/first"));
    const auto waiting = script(QStringLiteral("Waiting"));
    map({first, waiting});
    cueFor(first);
    const auto edited = cueFor(waiting);
    // A step is judged by its own valid callback, which says no here.
    QueueTestAccess::enqueueLocal(*model, waiting, false, std::nullopt, stepWork(false));
    model->testLocalAction(waiting);

    // A copy with a new source: the job in the queue no longer matches what the table holds at the
    // same address.
    auto changed = waiting;
    changed.setSource(QStringLiteral("echo changed"));
    map({first, changed});
    runEvents();
    scripts.finish();
    // The second call is already the test, because the cue's job and the step's job are dropped
    // without reaching the runner.
    ASSERT_TRUE(waitUntil([this] { return scriptCalls().size() == 2; }));

    EXPECT_EQ(scriptCalls().last(), QStringLiteral("script Waiting limit=30s")); // the test
    scripts.finish();
    ASSERT_TRUE(waitUntil([this] { return !model->isLocalBusy(); }));
    EXPECT_EQ(scriptCalls().size(), 2);
    EXPECT_EQ(cue(edited)->status, Status::skipped);
    EXPECT_EQ(cue(edited)->detail, QStringLiteral("Mapping changed before execution."));
    EXPECT_EQ(finished, QStringList{QStringLiteral("Mapping changed before execution.")});
}

TEST_F(ScriptQueueTest, RefusedJobsLeaveNoTraceAndTellTheSequence) {
    auto unapproved = script(QStringLiteral("Unapproved"));
    unapproved.setSource(QStringLiteral("echo edited")); // an edit withdraws approval
    auto disabled = script(QStringLiteral("Disabled"));
    disabled.setEnabled(false);
    ASSERT_FALSE(unapproved.isApproved());

    // The cue is made by hand here so that its status can be checked after a refusal.
    const auto id = model->receiveCue(disabled.address(), disabled.name());
    QueueTestAccess::enqueueLocal(*model, disabled, false, id);
    model->testLocalAction(unapproved);
    // Refused like the test above, but this job belongs to a sequence, so the reason goes to
    // finish; without that the run would wait for an answer forever.
    QueueTestAccess::enqueueLocal(*model, unapproved, true, std::nullopt, stepWork());
    // A disabled script may still run as a sequence step.
    QueueTestAccess::enqueueLocal(*model, disabled, false, std::nullopt, stepWork());

    // The refused job left the cue as it was, neither skipped nor failed.
    EXPECT_EQ(cue(id)->status, Status::received);
    EXPECT_EQ(finished, QStringList{QStringLiteral("Script approval required.")});
    runEvents();
    // No table was set in this test, so the step ran on the word of its valid callback alone.
    EXPECT_EQ(scriptCalls(), QStringList{QStringLiteral("script Disabled limit=30s")});
}

struct Outcome {
    const char* name;
    std::optional<QString> failure;
    QString output;
    Status status;
    // On success this is the script's output. On failure it is the failure text, and the output
    // appears only in the log.
    std::optional<QString> detail;
    QStringList lines; // after "Running <label>."
};

class ScriptOutcomeTest : public ScriptQueueTest, public ::testing::WithParamInterface<Outcome> {};

// Runs the same script twice with the same result, first for a cue and then as a sequence step,
// and compares what each of them is told.
TEST_P(ScriptOutcomeTest, CueAndLogFollowTheResult) {
    const auto action = script(QStringLiteral("Cue"));
    map({action});
    const auto id = cueFor(action);
    // Kept in a variable because its cueID is needed again when the log is checked.
    auto step = stepWork();
    QueueTestAccess::enqueueLocal(*model, action, false, std::nullopt, step);
    runEvents();
    scripts.finish({GetParam().output, GetParam().failure});
    ASSERT_TRUE(waitUntil([this] { return scriptCalls().size() == 2; }));
    scripts.finish({GetParam().output, GetParam().failure});
    ASSERT_TRUE(waitUntil([this] { return !model->isLocalBusy(); }));

    EXPECT_EQ(cue(id)->status, GetParam().status);
    EXPECT_EQ(cue(id)->detail, GetParam().detail);
    QStringList expected{QStringLiteral("Running /show/script → Cue.")};
    expected += GetParam().lines;
    const auto all = logTexts();
    // logTexts has the oldest line first, so the cue's run is at the start and the step's lines
    // follow it.
    EXPECT_EQ(all.mid(0, expected.size()), expected);
    // The step's lines carry the sequence's cue; its finish gets the failure text.
    EXPECT_EQ(model->log().front().cueID, std::optional(step.cueID));
    EXPECT_EQ(finished, QStringList{GetParam().failure.value_or(QStringLiteral("<none>"))});
}

INSTANTIATE_TEST_SUITE_P(
    Results, ScriptOutcomeTest,
    ::testing::Values(
        Outcome{
            "EmptySuccess", std::nullopt, QString(), Status::completed, QString(), {"Completed /show/script → Cue."}},
        Outcome{"SuccessWithOutput",
                std::nullopt,
                "ok",
                Status::completed,
                "ok",
                {"Completed /show/script → Cue.", "/show/script → Cue · ok"}},
        Outcome{"FailureWithOutput",
                "Script exited with status 2.",
                "oops",
                Status::failed,
                "Script exited with status 2.",
                {"/show/script → Cue failed · Script exited with status 2.", "/show/script → Cue · oops"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptQueueTest, CancellingEmptiesTheQueueAndStopsTheRunningScript) {
    const auto running = script(QStringLiteral("Running"), QStringLiteral("/show/running"));
    const auto waiting = script(QStringLiteral("Waiting"));
    map({running, waiting});
    const auto runningCue = cueFor(running);
    const auto waitingCue = cueFor(waiting);
    // The second waiting job is a step, to show that cancelling answers it through finish while
    // the waiting cue stays received.
    QueueTestAccess::enqueueLocal(*model, waiting, false, std::nullopt, stepWork());
    runEvents();
    ASSERT_EQ(scripts.running.size(), 1u);

    model->cancelLocalExecution();
    // The queue is emptied and the step told within the call itself; the running script needs the
    // event loop to wind down.
    EXPECT_TRUE(model->localJobs().empty());
    EXPECT_EQ(finished, QStringList{QStringLiteral("Local execution cancelled.")});
    ASSERT_TRUE(waitUntil([this] { return !model->hasLocalWorker(); }));
    // The cancelled script was completed by its token but is still listed, so it is removed before
    // TearDown would finish it again.
    scripts.running.clear();

    EXPECT_EQ(cue(runningCue)->status, Status::failed);
    // This is the failure text the fake returns on cancel, passed through to the cue like that of
    // any failed script.
    EXPECT_EQ(cue(runningCue)->detail, QStringLiteral("Cancelled."));
    EXPECT_EQ(cue(waitingCue)->status, Status::received);
    EXPECT_EQ(model->log().front().text, QStringLiteral("/show/running → Running failed · Cancelled."));
    EXPECT_FALSE(model->isLocalBusy());
    EXPECT_EQ(scriptCalls().size(), 1);
}

// The default runner: a real child process, its output in the log after the completion line.
TEST(ScriptQueueRealRunner, ShellScriptOutputFollowsTheCompletionLine) {
    // Declared before the model, so the key-value store outlives it.
    FakeDesktop desktop;
    VarnelModel model(desktop.keyValueStore());
    LocalAction action;
    action.setName(QStringLiteral("Hello"));
    action.setLanguage(LocalAction::Language::shell);
    action.setSource(QStringLiteral("echo hello"));
    action.approve();
    model.testLocalAction(action);
    // Three lines are expected: running, completed, output. They are read from the back since the
    // newest comes first.
    ASSERT_TRUE(waitUntil([&] { return model.log().size() == 3; }));
    EXPECT_EQ(model.log()[2].text, QStringLiteral("Running Test · Hello."));
    EXPECT_EQ(model.log()[1].text, QStringLiteral("Completed Test · Hello."));
    EXPECT_EQ(model.log()[0].text, QStringLiteral("Test · Hello · hello"));
    // The log is complete before the worker is gone, so wait for it before the model is destroyed.
    ASSERT_TRUE(waitUntil([&] { return !model.hasLocalWorker(); }));
}

} // namespace
