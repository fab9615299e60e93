/*
 * Exercises the model's action queue from submission to result: order, the limit on waiting jobs,
 * the check made before a waiting job runs, and how a result ends up in cues and log. Jobs enter
 * through the manual tests, through test access that enqueues them directly, or through delivered
 * OSC messages. They run against fakes that record each call and can hold a command unfinished.
 * The tests therefore share a pattern: store settings, make the model, prepare the fakes, submit,
 * let the model settle, then compare calls, log and cues. Settings must be stored before the model
 * is made, and results or holds set before the job that meets them.
 */
#include "DispatchTestAccess.hpp"
#include "VarnelModelFixture.hpp"
#include "support/CaseName.hpp"
#include "support/FakePresenter.hpp"

#include "Platform/Office/Impress/ImpressPresenter.hpp"

#include <functional>

namespace {

using Status = CueActivity::Status;
using Job = VarnelModel::Job;
using Work = VarnelModel::Work;

// The display name is built from the address, so expected labels can be worked out by hand:
// "/next" is called "Map /next", and its manual test is logged as "Test · Map /next".
Mapping mapping(const QString& address, Action action, const QString& shortcut = {}) {
    Mapping result(address, action, shortcut);
    result.displayName = QStringLiteral("Map ") + address;
    return result;
}

// The request is dereferenced without a check, so this suits mappings that need no argument. The
// go-to-slide test passes its slide to request() itself.
ActionRequest commandOf(const Mapping& mapping) {
    return *mapping.request(std::nullopt, false);
}

// Gives each test a listening model with three presentation mappings and one shortcut. The order
// of the mappings matters to the recheck test, which edits the first one by index.
class ActionQueue : public ModelTest {
protected:
    void SetUp() override {
        VarnelSettings settings;
        settings.mappings = {mapping(QStringLiteral("/next"), Action::keynoteNext),
                             mapping(QStringLiteral("/previous"), Action::keynotePrevious),
                             mapping(QStringLiteral("/start"), Action::keynoteStart),
                             mapping(QStringLiteral("/shortcut"), Action::shortcut, QStringLiteral("Lights"))};
        store(settings);
        makeModel();
        // Queued OSC jobs are skipped when they come up while the receiver is stopped, so without
        // this line the jobs from queueOSC would not run.
        VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::listening);
    }

    // The address must be in the model's table, since the result of the search is dereferenced
    // unchecked.
    const Mapping& mapped(const QString& address) const { return *model->table().find(address); }

    // An OSC job as dispatch queues it, with its cue opened.
    QUuid queueOSC(const QString& address) {
        // For "/next" the label becomes "/next → Map /next". The job also carries the mapping as
        // it stood when queued, which is what the model holds against its table when the job's
        // turn comes.
        const auto& entry = mapped(address);
        const auto cue = model->receiveCue(address, entry.displayName);
        VarnelModelTestAccess::enqueue(*model, Job{.work = Work::builtIn(commandOf(entry), entry.action),
                                                   .label = address + QStringLiteral(" → ") + *entry.displayName,
                                                   .fromOSC = true,
                                                   .standardMapping = entry,
                                                   .cueID = cue});
        return cue;
    }

    // Searches by id because other cues may have been received since. An unknown id throws, which
    // fails the running test instead of letting it go on with a wrong cue.
    const CueActivity& cue(const QUuid& id) const {
        for (const auto& entry : model->cues())
            if (entry.id == id)
                return entry;
        throw std::runtime_error("no such cue");
    }

    // Expected calls are spelled by the fakes' own describe(), so the tests need not repeat how a
    // command is written in fakes.calls.
    QString runOf(const QString& address) const { return FakeCollaborators::describe(commandOf(mapped(address))); }
};

// logTexts() lists lines oldest first, while model->log() has the newest at the front; the tests
// use the first for a whole history and the second for the latest line. A manual test opens no
// cue, unlike a job that came by OSC.
TEST_F(ActionQueue, ManualTestRunsAndLogsWithoutACue) {
    model->test(mapped(QStringLiteral("/next")), std::nullopt, false);
    settle();
    EXPECT_EQ(fakes.calls, QStringList{runOf(QStringLiteral("/next"))});
    EXPECT_EQ(logTexts(), (QStringList{"Running Test · Map /next.", "Completed Test · Map /next."}));
    EXPECT_TRUE(model->cues().isEmpty());
}

TEST_F(ActionQueue, TheProgramsOwnRunnerHandsPresentationRequestsToThePresenter) {
    auto presenter = std::make_shared<FakePresenter>();
    presenter->refusals[PresenterRequest::Kind::next] = QStringLiteral("Open an Impress presentation first.");
    auto collaborators = fakes.make();
    // With no runner given, the model falls back to its own, which is the code under test here.
    // The fixture's model was made with the fake runner, so it is replaced below.
    collaborators.runBuiltIn = {};
    collaborators.presenter = presenter;
    model = std::make_unique<VarnelModel>(desktop.keyValueStore(), std::move(collaborators));
    model->test(mapped(QStringLiteral("/next")), std::nullopt, false);
    settle();
    // The presenter's refusal becomes the failure text of the job. "previous" has no refusal set,
    // so the same route ends in a completed line further down.
    EXPECT_EQ(model->log().front().text,
              QStringLiteral("Test · Map /next failed · Open an Impress presentation first."));
    model->test(mapped(QStringLiteral("/previous")), std::nullopt, false);
    settle();
    EXPECT_EQ(model->log().front().text, QStringLiteral("Completed Test · Map /previous."));
    // Both requests arrive, the refused one included: the refusal is the presenter's answer and
    // not a check made ahead of it.
    ASSERT_EQ(presenter->requests.size(), 2);
    EXPECT_EQ(presenter->requests.at(0).kind, PresenterRequest::Kind::next);
    EXPECT_EQ(presenter->requests.at(1).kind, PresenterRequest::Kind::previous);
}

TEST_F(ActionQueue, JobsRunOneAtATimeInArrivalOrderWithTestsAhead) {
    // Holding must be on before the first job is queued, or that job could finish before the
    // others line up behind it.
    fakes.holdCommands = true;
    queueOSC(QStringLiteral("/next"));
    queueOSC(QStringLiteral("/previous"));
    queueOSC(QStringLiteral("/next"));
    queueOSC(QStringLiteral("/shortcut"));
    // The command starts on a later turn of the event loop, so its arrival has to be waited for.
    // From then on one job runs and the other three of the four wait.
    ASSERT_TRUE(waitUntil([&] { return fakes.heldCommands.size() == 1; }));
    EXPECT_TRUE(model->isActionBusy());
    EXPECT_EQ(model->jobs().size(), 3u);

    // The test is put at the front of the waiting jobs but does not interrupt the running one. The
    // order becomes next (running), previous (test), previous, next, shortcut.
    model->test(mapped(QStringLiteral("/previous")), std::nullopt, false);
    EXPECT_EQ(model->jobs().front().label, QStringLiteral("Test · Map /previous"));

    // Four OSC jobs and one test make five releases. On each turn exactly one command is held and
    // the count of calls has grown by one, from 1 to 5, which shows that a job starts after the
    // one before it has ended.
    for (int released = 0; released < 5; ++released) {
        ASSERT_TRUE(waitUntil([&] { return fakes.heldCommands.size() == 1; }));
        EXPECT_EQ(fakes.calls.size(), released + 1); // never two at once
        fakes.release();
    }
    settle();
    EXPECT_EQ(fakes.calls, (QStringList{runOf("/next"), runOf("/previous"), runOf("/previous"), runOf("/next"),
                                        runOf("/shortcut")}));
    EXPECT_FALSE(model->isActionBusy());
}

TEST_F(ActionQueue, AFullQueueRefusesAStandardTest) {
    fakes.holdCommands = true;
    queueOSC(QStringLiteral("/next")); // runs, so it no longer counts as waiting
    ASSERT_TRUE(waitUntil([&] { return fakes.heldCommands.size() == 1; }));
    for (int i = 0; i < 16; ++i)
        queueOSC(QStringLiteral("/previous"));
    // Seventeen jobs were queued: one runs and sixteen wait, which is the limit.
    ASSERT_EQ(model->jobs().size(), 16u);

    // A test goes ahead of waiting jobs but gets no place beyond the limit. It is dropped with a
    // log line, and that line has no cue id because a manual test has no cue.
    model->test(mapped(QStringLiteral("/shortcut")), std::nullopt, false);
    EXPECT_EQ(model->jobs().size(), 16u);
    EXPECT_EQ(model->log().front().text, QStringLiteral("Action queue full. Test skipped."));
    EXPECT_EQ(model->log().front().cueID, std::nullopt);
}

TEST_F(ActionQueue, AGuidedTestIsValidatedAndRefusedWhenTheQueueIsFull) {
    // The empty name is what makes this action invalid. Its own validate() supplies the expected
    // message, so the comparison below holds whatever the wording is.
    VisualAction unnamed(QString(), QStringLiteral("/g"), QStringLiteral("com.apple.Notes"), VisualAction::OpenApp{});
    try {
        unnamed.validate();
        FAIL() << "an unnamed guided action should not validate";
    } catch (const InvalidSettings& expected) {
        // Nested in the handler so that the first error is still at hand to compare with the one
        // the model throws.
        try {
            model->testVisualAction(unnamed);
            FAIL() << "the validation error should reach the caller";
        } catch (const InvalidSettings& error) {
            EXPECT_EQ(error.message(), expected.message());
        }
    }

    // The first job leaves the waiting list as soon as it is queued, so the sixteen after it fill
    // the queue without a wait in between.
    fakes.holdCommands = true;
    queueOSC(QStringLiteral("/next"));
    for (int i = 0; i < 16; ++i)
        queueOSC(QStringLiteral("/previous"));
    const VisualAction notes(QStringLiteral("Notes"), QStringLiteral("/g"), QStringLiteral("com.apple.Notes"),
                             VisualAction::OpenApp{});
    // Unlike a standard test, which logs its refusal, a guided test throws it to the caller, and
    // the queue keeps its sixteen jobs.
    try {
        model->testVisualAction(notes);
        FAIL() << "a full queue should refuse the test";
    } catch (const InvalidSettings& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Quorvel is busy. Try again in a moment."));
    }
    EXPECT_EQ(model->jobs().size(), 16u);
}

TEST_F(ActionQueue, AGuidedTestRunsThroughTheGuidedExecutorAndReportsItsFailure) {
    // The text given here is the result of the next guided run. A result with text means failure,
    // and the text is appended to the log line after " failed · ".
    fakes.visualResults = {QStringLiteral("Allow Quorvel in System Settings → Privacy & Security → "
                                          "Accessibility, then try again.")};
    model->testVisualAction(VisualAction(QStringLiteral("Notes"), QStringLiteral("/g"),
                                         QStringLiteral("com.apple.Notes"), VisualAction::OpenApp{}));
    settle();
    EXPECT_EQ(fakes.calls, QStringList{QStringLiteral("visual Notes")});
    EXPECT_EQ(logTexts(), (QStringList{"Running Test · Notes.", "Test · Notes failed · Allow Quorvel in "
                                                                "System Settings → Privacy & Security → "
                                                                "Accessibility, then try again."}));
}

// A manual test that lacks what its action needs, with the complete log line expected for it. In
// both cases the shortcut is empty.
struct TestRefusalCase {
    const char* name;
    Action action;
    QString shortcut;
    QString line;
};

class ActionQueueTestRefusal : public ActionQueue, public ::testing::WithParamInterface<TestRefusalCase> {};

TEST_P(ActionQueueTestRefusal, ATestWithoutItsParameterQueuesNothing) {
    const auto& param = GetParam();
    // The refusal comes before anything is queued: no job waits, the model is not busy, and the
    // log has this one line with no "Running" line before it.
    model->test(mapping(QStringLiteral("/t"), param.action, param.shortcut), std::nullopt, false);
    EXPECT_TRUE(model->jobs().empty());
    EXPECT_FALSE(model->isActionBusy());
    EXPECT_EQ(logTexts(), QStringList{param.line});
}

INSTANTIATE_TEST_SUITE_P(
    Tests, ActionQueueTestRefusal,
    ::testing::Values(
        TestRefusalCase{"GoToSlide", Action::keynoteGoto, {}, QStringLiteral("Test requires a positive slide number.")},
        TestRefusalCase{
            "Shortcut", Action::shortcut, {}, QStringLiteral("Test requires a valid shortcut name or identifier.")}),
    [](const auto& info) { return std::string(info.param.name); });

// "/goto" is not among the stored mappings, so this also shows that a manual test works from the
// mapping it is handed and needs no entry in the table.
TEST_F(ActionQueue, GoToSlideTestTakesTheGivenSlide) {
    const auto go = mapping(QStringLiteral("/goto"), Action::keynoteGoto);
    model->test(go, 4, false);
    settle();
    EXPECT_EQ(fakes.calls, QStringList{FakeCollaborators::describe(*go.request(4, false))});
}

// A command's result and the cue status it should lead to. No text means success; with text, the
// wording decides between failed and incomplete.
struct ClassificationCase {
    const char* name;
    std::optional<QString> result;
    Status status;
};

class ActionQueueClassification : public ActionQueue, public ::testing::WithParamInterface<ClassificationCase> {};

TEST_P(ActionQueueClassification, ResultTextDecidesTheCueStatusAndLogLine) {
    const auto& param = GetParam();
    // Set before the job is queued, so that its one run picks up this result.
    fakes.commandResults = {param.result};
    const auto id = queueOSC(QStringLiteral("/next"));
    settle();
    const auto& entry = cue(id);
    EXPECT_EQ(entry.status, param.status);
    // The result text reaches the cue unchanged, and a success leaves the detail empty. The
    // duration is set in every case, since the job did run.
    EXPECT_EQ(entry.detail, param.result);
    ASSERT_TRUE(entry.duration.has_value());
    const QString label = QStringLiteral("/next → Map /next");
    // The log says "failed" for incomplete results too; the cue's status is what tells the two
    // apart.
    EXPECT_EQ(logTexts(), (QStringList{QStringLiteral("Running ") + label + QLatin1Char('.'),
                                       param.result ? label + QStringLiteral(" failed · ") + *param.result
                                                    : QStringLiteral("Completed ") + label + QLatin1Char('.')}));
    // Both lines, the start and the end, must lead back to the cue that caused them.
    for (const auto& line : model->log())
        EXPECT_EQ(line.cueID, id);
}

// The incomplete cases are sentences about a presentation or an output that did not come back as
// asked. The last case has the words of the first of them in lower case and counts as an ordinary
// failure, so the match depends on case.
INSTANTIATE_TEST_SUITE_P(
    Results, ActionQueueClassification,
    ::testing::Values(
        ClassificationCase{"None", std::nullopt, Status::completed},
        ClassificationCase{"ExitStatus", QStringLiteral("Command exited with status 1."), Status::failed},
        ClassificationCase{"PresentationStopped",
                           QStringLiteral("Presentation stopped. Quorvel could not verify the "
                                          "requested return to ZEDI."),
                           Status::incomplete},
        ClassificationCase{"KeynoteStopped", QStringLiteral("Keynote stopped, but the output did not return."),
                           Status::incomplete},
        ClassificationCase{"ZEDIReturned", QStringLiteral("ZEDI returned without its output."), Status::incomplete},
        ClassificationCase{"ZEDIVerified", QStringLiteral("ZEDI was verified late."), Status::incomplete},
        ClassificationCase{"CaseSensitive", QStringLiteral("presentation stopped"), Status::failed}),
    [](const auto& info) { return std::string(info.param.name); });

// What happens while the job waits: its mapping is edited, or the receiver stops. Each case sets
// one of the two, so each cause is shown to be enough by itself.
struct RecheckCase {
    const char* name;
    bool editMapping;
    bool stopReceiver;
};

class ActionQueueRecheck : public ActionQueue, public ::testing::WithParamInterface<RecheckCase> {};

TEST_P(ActionQueueRecheck, AWaitingOSCJobIsSkippedWhenItsMappingChangedOrTheReceiverStopped) {
    fakes.holdCommands = true;
    // Three jobs with different parts: "/previous" is held so that the others must wait, "/next"
    // is the one whose check should fail, and "/shortcut" shows what becomes of the job behind it.
    queueOSC(QStringLiteral("/previous"));
    ASSERT_TRUE(waitUntil([&] { return fakes.heldCommands.size() == 1; }));
    const auto waiting = queueOSC(QStringLiteral("/next"));
    const auto after = queueOSC(QStringLiteral("/shortcut"));

    if (GetParam().editMapping) {
        VarnelSettings edited = model->settings();
        // Index 0 is "/next". A new display name is enough for the waiting job to differ from the
        // table, although address and action stay the same; "/shortcut" is untouched and still
        // matches.
        edited.mappings[0].displayName = QStringLiteral("Renamed");
        VarnelModelTestAccess::setTable(*model, edited.validatedMappings());
    }
    if (GetParam().stopReceiver)
        VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::stopped);
    // Holding ends before the release. Otherwise "/shortcut", which runs next when the mapping was
    // edited, would be held in its turn.
    fakes.holdCommands = false;
    fakes.release();
    settle();

    EXPECT_EQ(cue(waiting).status, Status::skipped);
    EXPECT_EQ(cue(waiting).detail, QStringLiteral("Mapping changed or receiver stopped."));
    // The job was dropped before it started, so there is no duration, in contrast to a job that
    // ran and failed.
    EXPECT_FALSE(cue(waiting).duration.has_value());
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Skipped queued cue because its mapping changed or the "
                                                   "receiver stopped · /next → Map /next")));
    EXPECT_FALSE(fakes.calls.contains(runOf(QStringLiteral("/next"))));
    // The queue goes on behind the skipped job, which passes its own check unless the receiver stopped.
    EXPECT_EQ(cue(after).status, GetParam().stopReceiver ? Status::skipped : Status::completed);
}

INSTANTIATE_TEST_SUITE_P(Changes, ActionQueueRecheck,
                         ::testing::Values(RecheckCase{"MappingEdited", true, false},
                                           RecheckCase{"ReceiverStopped", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActionQueue, AnOSCJobWithoutItsMappingNeverPasses) {
    const auto cueID = model->receiveCue(QStringLiteral("/next"), std::nullopt);
    // The job names no mapping. Although the receiver listens and "/next" is in the table, there
    // is nothing to compare with the table, so the job is skipped rather than let through.
    VarnelModelTestAccess::enqueue(*model, Job{.work = Work::builtIn(commandOf(mapped("/next")), Action::keynoteNext),
                                               .label = QStringLiteral("/next → Next"),
                                               .fromOSC = true,
                                               .cueID = cueID});
    settle();
    EXPECT_TRUE(fakes.calls.isEmpty());
    EXPECT_EQ(cue(cueID).status, Status::skipped);
}

TEST_F(ActionQueue, SequenceStepsReportThroughFinishAndAreNotRechecked) {
    // An ordinary OSC job would be skipped with the receiver stopped. The steps below still run,
    // because a job with sequence work is judged by the sequence's own validity function.
    VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::stopped);
    const auto sequenceCue = model->receiveCue(QStringLiteral("/show"), QStringLiteral("Show"));
    std::vector<std::optional<QString>> finished;
    bool valid = true;
    // Queues one step and settles before returning, so the steps run one by one. The job's
    // callbacks refer to the locals valid and finished, which outlive it for that reason.
    auto step = [&](std::optional<QString> result) {
        fakes.commandResults.push_back(result);
        VarnelModelTestAccess::enqueue(
            *model,
            Job{.work = Work::builtIn(commandOf(mapped("/next")), Action::keynoteNext),
                .label = QStringLiteral("Show · step"),
                .fromOSC = true,
                .sequence = VarnelModel::SequenceWork{sequenceCue, [&] { return valid; },
                                                      [&](std::optional<QString> text) { finished.push_back(text); }}});
        settle();
    };
    step(std::nullopt);
    step(QStringLiteral("Command exited with status 2."));
    // The validity function reads this variable when the step's turn comes, so the third step is
    // dropped before it runs.
    valid = false;
    const auto linesBefore = model->log().size();
    step(std::nullopt);

    // The sequence hears of each step exactly once, also of the dropped one, which brings the skip
    // sentence in place of a command's result. A sequence waiting for its step is thus not left
    // without an answer.
    EXPECT_EQ(finished,
              (std::vector<std::optional<QString>>{std::nullopt, QStringLiteral("Command exited with status 2."),
                                                   QStringLiteral("Mapping changed or receiver stopped.")}));
    // Two of the three steps reached the runner. The result prepared for the third is left unused.
    EXPECT_EQ(fakes.calls.size(), 2);
    EXPECT_EQ(model->log().size(),
              linesBefore); // an invalid sequence's step writes no line
    for (const auto& line : model->log())
        EXPECT_EQ(line.cueID, sequenceCue);
}

// A queued address and the presentation action the model should report while it runs. Next has
// none, though it is a presentation request as well and makes the model just as busy.
struct PresentationCase {
    const char* name;
    const char* address;
    std::optional<Action> expected;
};

class ActionQueuePresentation : public ActionQueue, public ::testing::WithParamInterface<PresentationCase> {};

TEST_P(ActionQueuePresentation, BusyAndThePresentationActionAreSetOnlyWhileTheJobRuns) {
    int busyChanges = 0;
    // Connected before the job is queued, because busy is set during the queueing itself and a
    // later connection would miss the first change.
    QObject::connect(model.get(), &VarnelModel::actionBusyChanged, [&] { ++busyChanges; });
    queueOSC(QString::fromUtf8(GetParam().address));
    // The job's task starts on a later turn; the flags are set before runNext returns.
    EXPECT_TRUE(model->isActionBusy());
    EXPECT_EQ(model->currentPresentationAction(), GetParam().expected);
    settle();
    // One change to busy and one back. A third would mean that the flag flickered while the single
    // job was under way.
    EXPECT_EQ(busyChanges, 2);
    EXPECT_EQ(model->currentPresentationAction(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Actions, ActionQueuePresentation,
                         ::testing::Values(PresentationCase{"Start", "/start", Action::keynoteStart},
                                           PresentationCase{"Next", "/next", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two settings are optional so that a case can leave one unset, which is not the same as
// setting it to false: the model then applies its default.
struct StartCase {
    const char* name;
    Action action;
    std::optional<bool> returnToZEDI;
    std::optional<bool> restoreExternalOutput;
    const char* call;
};

// Built on the plain model fixture because the settings differ from case to case and must be
// stored before the model is made.
class ActionQueueStart : public ModelTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ActionQueueStart, KeynoteStartGoesThroughTheSessionWithTheCaptureFlag) {
    const auto& param = GetParam();
    VarnelSettings settings;
    if (param.returnToZEDI)
        settings.setReturnToZEDIAfterPresentation(*param.returnToZEDI);
    if (param.restoreExternalOutput)
        settings.setRestoreZEDIExternalOutput(*param.restoreExternalOutput);
    store(settings);
    makeModel();
    fakes.session->startResult = QStringLiteral("Keynote did not start.");
    auto start = mapping(QStringLiteral("/s"), param.action);
    // The path is given for both actions, so the switch flag in the expected call can follow from
    // the action alone and not from the presence of a path.
    start.presentationPath = QStringLiteral("/Users/show/Show.key");
    model->test(start, std::nullopt, false);
    settle();
    // The driver is asked for first, then the session is started. The session's refusal, set
    // above, ends as the failure text of the test.
    EXPECT_EQ(fakes.calls,
              (QStringList{QStringLiteral("driver checkingActivePlayback=false"), QString::fromUtf8(param.call)}));
    EXPECT_EQ(model->log().front().text, QStringLiteral("Test · Map /s failed · Keynote did not start."));
}

// Capture needs both settings: the return counts as on when unset, the restore as off. Unset with
// true gives capture=true, unset with unset gives false, and false with true gives false. Switch
// is true just for the specific presentation.
INSTANTIATE_TEST_SUITE_P(Settings, ActionQueueStart,
                         ::testing::Values(StartCase{"ReturnAbsentRestoreOn", Action::keynoteStart, std::nullopt, true,
                                                     "session.start libreoffice-impress capture=true switch=false"},
                                           StartCase{"RestoreAbsent", Action::keynoteStart, std::nullopt, std::nullopt,
                                                     "session.start libreoffice-impress capture=false switch=false"},
                                           StartCase{"ReturnOff", Action::keynoteStart, false, true,
                                                     "session.start libreoffice-impress capture=false switch=false"},
                                           StartCase{"SpecificPresentation", Action::keynotePresentation, true, true,
                                                     "session.start libreoffice-impress capture=true switch=true"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The model's own session and driver over a presenter that cannot be asked: a Start says why in the words a Next
// uses, and sends nothing.
struct UnaskedPresenterCase {
    // Becomes the suffix of the test's name, so it has to consist of letters and digits.
    const char* name;
    QString sentence;
};

class ActionQueueUnaskedPresenter : public ModelTest, public ::testing::WithParamInterface<UnaskedPresenterCase> {};

TEST_P(ActionQueueUnaskedPresenter, StartStartSpecificAndNextGiveThePresentersSentence) {
    const QString& sentence = GetParam().sentence;
    auto collaborators = fakes.make();
    // Impress runs, as its presenter tells.
    collaborators.presenter = std::make_shared<FakePresenter>();
    // Without a session and a driver from the fakes the model uses its own, so the probes they
    // send show up among the recorded commands.
    collaborators.presentation = nullptr;
    collaborators.presentationDriver = nullptr;
    model = std::make_unique<VarnelModel>(desktop.keyValueStore(), std::move(collaborators));
    // One answer for each command expected below: two probes for Start, two for the specific
    // presentation and one request for Next make five.
    fakes.commandResults.assign(5, sentence);

    auto specific = mapping(QStringLiteral("/specific"), Action::keynotePresentation);
    specific.presentationPath = QStringLiteral("/home/show/Show.odp");
    // Each job settles before the next is submitted, so the front of the log belongs to the cue at
    // hand and the answers are used up in order.
    for (const auto& cue : {mapping(QStringLiteral("/start"), Action::keynoteStart), specific,
                            mapping(QStringLiteral("/next"), Action::keynoteNext)}) {
        model->test(cue, std::nullopt, false);
        settle();
        EXPECT_EQ(model->log().front().text, QStringLiteral("Test · Map ") + cue.address + " failed · " + sentence);
    }
    const QString stopped = QStringLiteral("run presenter stoppedProbe 0 ");
    const QString playing = QStringLiteral("run presenter playingProbe 0 ");
    // Each of the two starts asks both probes and gives up, so no request to start a presentation
    // is among the calls. Next goes straight to its request.
    EXPECT_EQ(fakes.calls, (QStringList{stopped, playing, stopped, playing, "run presenter next 0 "}));
}

// The last two sentences are taken from ImpressPresenter, so they follow its wording. The 30
// seconds only fill in the text; nothing here waits that long.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ActionQueueUnaskedPresenter,
    ::testing::Values(UnaskedPresenterCase{"PipeOfAnotherUser",
                                           QStringLiteral("The Impress control pipe /tmp/OSL_PIPE_1000_quorvel does "
                                                          "not belong to you, so Quorvel did not connect to it.")},
                      UnaskedPresenterCase{"NotAccepting", QStringLiteral("LibreOffice is running but does not accept "
                                                                          "Quorvel. Turn on Impress control in "
                                                                          "Quorvel's Settings, then restart "
                                                                          "LibreOffice.")},
                      UnaskedPresenterCase{"TimedOut", ImpressPresenter::timedOutText(std::chrono::seconds(30))},
                      UnaskedPresenterCase{"UnreadableAnswer", ImpressPresenter::helperFailedText}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The parameter says whether the queued action differs from the one in the guided table.
class GuidedQueue : public ModelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GuidedQueue, AGuidedOSCJobRunsOnlyWhileTheGuidedTableHoldsTheSameAction) {
    const bool edited = GetParam();
    VarnelSettings settings;
    const VisualAction notes(QStringLiteral("Notes"), QStringLiteral("/g"), QStringLiteral("com.apple.Notes"),
                             VisualAction::OpenApp{});
    settings.setVisualActions({notes});
    store(settings);
    makeModel();
    VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::listening);

    auto queued = *model->visualTable().find(QStringLiteral("/g"));
    // Here the queued copy is changed instead of the table. To the comparison it is the same: the
    // name and address still agree, but the application does not, and that must be enough to skip
    // the job.
    if (edited)
        queued.bundleID = QStringLiteral("com.apple.TextEdit");
    const auto cueID = model->receiveCue(QStringLiteral("/g"), queued.name);
    VarnelModelTestAccess::enqueue(
        *model, VarnelModel::Job{
                    .work = VarnelModel::Work::visual(queued), .label = queued.name, .fromOSC = true, .cueID = cueID});
    settle();
    // The fake executor records a run by the action's name. An edited job must leave no call at
    // all, and its cue ends as skipped.
    EXPECT_EQ(fakes.calls, edited ? QStringList() : QStringList{QStringLiteral("visual Notes")});
    EXPECT_EQ(model->cues().front().status, edited ? CueActivity::Status::skipped : CueActivity::Status::completed);
}

INSTANTIATE_TEST_SUITE_P(Edits, GuidedQueue, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Edited" : "Unchanged"); });

} // namespace

namespace {

// Made with no collaborators, so the model's defaults carry out the action against the fake
// desktop. There is no model fixture here, hence the explicit wait for the model to be idle again.
TEST(ActionQueueDefaults, AGuidedTestRunsThroughVisualAutomation) {
    FakeDesktop desktop;
    VarnelModel model(desktop.keyValueStore());
    model.testVisualAction(VisualAction(QStringLiteral("Notes"), QStringLiteral("/g"),
                                        QStringLiteral("com.example.absent"), VisualAction::OpenApp{}));
    ASSERT_TRUE(waitUntil([&] { return !model.isActionBusy(); }));
    // No such application on the fake desktop: the automation's own sentence ends the test.
    ASSERT_EQ(model.log().size(), 2);
    EXPECT_TRUE(model.log().front().text.startsWith(QStringLiteral("Test · Notes failed · ")))
        << model.log().front().text.toStdString();
}

// ---- The cap of 16 waiting jobs, on every path that submits to the action queue ----

class ActionQueueCap : public ActionQueue {
public: // the paths' table reaches in
    using ActionQueue::mapped;
    using ModelTest::model;

    // Takes the place of the base fixture's setup and does not call it, because the sequences and
    // the guided action must be in the settings before the model is made.
    void SetUp() override {
        VarnelSettings settings;
        settings.mappings = {mapping(QStringLiteral("/next"), Action::keynoteNext),
                             mapping(QStringLiteral("/previous"), Action::keynotePrevious),
                             mapping(QStringLiteral("/shortcut"), Action::shortcut, QStringLiteral("Lights"))};
        settings.setVisualActions({guided()});
        settings.setSequences({sequence(1), sequence(2)});
        store(settings);
        makeModel();
        desktop.accessibility().setEnabled(true);
        VarnelModelTestAccess::setListener(*model, VarnelModel::Listener::listening);
    }

    // Sequences of one built-in step; each round of a path uses its own, so none is already running.
    static SequenceMapping sequence(int round) {
        // The same round gives the same sequence, so the stored one, the delivered address and the
        // one passed to testSequence agree. Round 2 is "Show 2" at "/sequence/2".
        SequenceMapping result;
        result.name = QStringLiteral("Show %1").arg(round);
        result.address = QStringLiteral("/sequence/%1").arg(round);
        result.steps = {Mapping(result.address, Action::keynoteNext)};
        return result;
    }

    static VisualAction guided() {
        return VisualAction(QStringLiteral("Open app"), QStringLiteral("/guided"), QStringLiteral("com.example.app"),
                            VisualAction::OpenApp{});
    }

    // Sends a single message without an argument through dispatch, so the cue is opened and the
    // job queued by the model's own code and not by queueOSC.
    void deliver(const QString& address) { DispatchTestAccess::deliver(*model, {OSCMessage{address, std::nullopt}}); }

    // The sequence cue of the second round fails its step for the full queue.
    void expectSequenceFailed(const QString& address) {
        // A sequence's cue is accepted first and fails when its step meets the full queue, so the
        // status is waited for. The first round's cue cannot be mistaken for it, as the newest cue
        // is at the front.
        ASSERT_TRUE(waitUntil([&] { return model->cues().front().status == Status::failed; }));
        EXPECT_EQ(model->cues().front().address, address);
        EXPECT_EQ(model->cues().front().detail, QStringLiteral("Action queue full."));
    }

    std::optional<QString> refusal; // what a path that throws answered

    // One job running (held) and `waiting` behind it.
    void fill(int waiting) {
        // Like the tests above, this keeps one command held so that nothing leaves the queue while
        // it is being filled and tested.
        fakes.holdCommands = true;
        queueOSC(QStringLiteral("/next"));
        ASSERT_TRUE(waitUntil([&] { return fakes.heldCommands.size() == 1; }));
        for (int i = 0; i < waiting; ++i)
            queueOSC(QStringLiteral("/previous"));
        ASSERT_EQ(model->jobs().size(), static_cast<std::size_t>(waiting));
    }

    // The newest cue, refused for the full queue, with the summary line of one datagram.
    void expectCueSkipped() {
        // A single-action cue is still recorded when the queue is full, but as skipped, whereas a
        // sequence's cue ends as failed.
        EXPECT_EQ(model->cues().front().status, Status::skipped);
        EXPECT_EQ(model->cues().front().detail, QStringLiteral("Action queue full."));
        EXPECT_EQ(model->log().front().text, QStringLiteral("Action queue full. Skipped 1 OSC cues."));
    }
};

// One way into the queue, with the sign of its refusal. Functions are needed because the paths
// differ both in the call they make and in where the refusal shows: in a cue, in the log or in an
// exception.
struct CapPath {
    const char* name;
    std::function<void(ActionQueueCap&, int round)> submit;
    std::function<void(ActionQueueCap&)> expectRefused;
};

// GoogleTest finds this by argument lookup and prints the path's name; without it a failure would
// show the parameter as raw bytes.
void PrintTo(const CapPath& path, std::ostream* out) {
    *out << path.name;
}

class ActionQueueCapPaths : public ActionQueueCap, public ::testing::WithParamInterface<CapPath> {};

// Fifteen waiting leave room for one more; sixteen waiting refuse it, and the queue stays at sixteen.
TEST_P(ActionQueueCapPaths, SixteenWaitingJobsRefuseTheNext) {
    const auto& path = GetParam();
    // Starts one short of the limit: with 16 allowed, 15 wait. The first submission must bring the
    // count to 16, which proves that the path does queue when there is room, and the second must
    // change nothing.
    fill(static_cast<int>(VarnelModel::actionQueueLimit) - 1);
    path.submit(*this, 1);
    // A path may queue its job on a later turn of the event loop, so the count is waited for and
    // not read at once.
    ASSERT_TRUE(waitUntil([&] { return model->jobs().size() == VarnelModel::actionQueueLimit; }));

    path.submit(*this, 2);
    // That the count stays the same cannot be waited for, so pending work is run first to give a
    // late job its chance to appear.
    drainMainThread();
    EXPECT_EQ(model->jobs().size(), VarnelModel::actionQueueLimit);
    path.expectRefused(*this);
}

// The sequence paths use the round to pick a sequence that is not yet running; for the others the
// round makes no difference, and both submissions are alike.
INSTANTIATE_TEST_SUITE_P(
    Paths, ActionQueueCapPaths,
    ::testing::Values(
        CapPath{"KeynoteCue", [](ActionQueueCap& t, int) { t.deliver(QStringLiteral("/next")); },
                [](ActionQueueCap& t) { t.expectCueSkipped(); }},
        CapPath{"ShortcutCue", [](ActionQueueCap& t, int) { t.deliver(QStringLiteral("/shortcut")); },
                [](ActionQueueCap& t) { t.expectCueSkipped(); }},
        CapPath{"GuidedCue", [](ActionQueueCap& t, int) { t.deliver(QStringLiteral("/guided")); },
                [](ActionQueueCap& t) { t.expectCueSkipped(); }},
        CapPath{"SequenceCue",
                [](ActionQueueCap& t, int round) { t.deliver(QStringLiteral("/sequence/%1").arg(round)); },
                [](ActionQueueCap& t) { t.expectSequenceFailed(QStringLiteral("/sequence/2")); }},
        CapPath{"SequenceTest",
                [](ActionQueueCap& t, int round) { t.model->testSequence(ActionQueueCap::sequence(round), {}); },
                [](ActionQueueCap& t) { t.expectSequenceFailed(QStringLiteral("/sequence/2")); }},
        CapPath{"MappingTest",
                [](ActionQueueCap& t, int) { t.model->test(t.mapped(QStringLiteral("/shortcut")), {}, false); },
                [](ActionQueueCap& t) {
                    EXPECT_EQ(t.model->log().front().text, QStringLiteral("Action queue full. Test skipped."));
                }},
        CapPath{"GuidedTest",
                [](ActionQueueCap& t, int) {
                    // Round 1 fits and throws nothing, so the message kept here can come only from
                    // round 2. Catching it lets the test go on to check the size of the queue.
                    try {
                        t.model->testVisualAction(ActionQueueCap::guided());
                    } catch (const InvalidSettings& error) {
                        t.refusal = error.message();
                    }
                },
                [](ActionQueueCap& t) {
                    EXPECT_EQ(t.refusal, QStringLiteral("Quorvel is busy. Try again in a moment."));
                }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
