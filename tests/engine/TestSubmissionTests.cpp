/*
 * Checks the answer a manual test gives its caller at once, for standard actions and for local
 * scripts. Work is held unfinished so that each queue can be filled to its limit, after which a
 * further test has to be refused with a reason.
 */
#include "engine/VarnelModelFixture.hpp"

namespace {

// What a manual test's caller learns: the label its log lines carry, or the sentence saying why nothing was queued.
class TestSubmissionTest : public ModelTest {};

TEST_F(TestSubmissionTest, AStandardTestIsQueuedOrRefusedWithTheLoggedSentence) {
    // A held command keeps its job from finishing, so the loop below can fill the queue to its
    // limit.
    fakes.holdCommands = true;
    makeModel();
    Mapping next(QStringLiteral("/k/next"), Action::keynoteNext);
    next.displayName = QStringLiteral("Next");
    const auto queued = model->test(next, std::nullopt, true);
    EXPECT_TRUE(queued.queued());
    EXPECT_EQ(queued.label, QStringLiteral("Test · Next"));

    const auto noSlide = model->test(Mapping(QStringLiteral("/k/goto"), Action::keynoteGoto), std::nullopt, true);
    EXPECT_EQ(noSlide.refusal, QStringLiteral("Test requires a positive slide number."));
    // The log is newest first, so front() is the line this refusal has just written.
    EXPECT_EQ(model->log().front().text, *noSlide.refusal);

    while (model->jobs().size() < VarnelModel::actionQueueLimit)
        model->test(next, std::nullopt, true);
    const auto full = model->test(next, std::nullopt, true);
    EXPECT_EQ(full.refusal, QStringLiteral("Action queue full. Test skipped."));
    EXPECT_EQ(model->jobs().size(), VarnelModel::actionQueueLimit);
}

TEST_F(TestSubmissionTest, AScriptTestIsRefusedUnapprovedOrWithAFullQueue) {
    auto collaborators = fakes.make();
    std::deque<Completion<>> held;
    collaborators.runLocalScript = [&held](LocalAction, std::chrono::milliseconds,
                                           CancellationToken) -> QCoro::Task<LocalScriptRunner::Result> {
        Completion<> wait;
        // The coroutine awaits its own handle while the test completes the stored copy, so both
        // have to stand for the same wait.
        held.push_back(wait);
        co_await wait;
        co_return LocalScriptRunner::Result{};
    };
    model = std::make_unique<VarnelModel>(desktop.keyValueStore(), std::move(collaborators));
    LocalAction script;
    script.setName(QStringLiteral("Lights"));
    script.setSource(QStringLiteral("return 1"));
    EXPECT_EQ(model->testLocalAction(script).refusal, QStringLiteral("Script approval required."));
    script.approve();
    const auto queued = model->testLocalAction(script);
    EXPECT_TRUE(queued.queued());
    EXPECT_EQ(queued.label, QStringLiteral("Test · Lights"));
    while (model->localJobs().size() < VarnelModel::localQueueLimit)
        model->testLocalAction(script);
    EXPECT_EQ(model->testLocalAction(script).refusal, QStringLiteral("Local action queue full · Lights"));
    drainMainThread();
    for (auto& wait : held)
        wait.complete();
    // held goes out of scope before the fixture's model, whose lambda refers to it, so local work
    // is cancelled and drained while it still exists.
    model->cancelLocalExecution();
    drainMainThread();
}

} // namespace
