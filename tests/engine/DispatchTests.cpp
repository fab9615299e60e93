/*
 * Drives the model with decoded OSC messages and checks what each becomes: a cue in the history, a
 * log line, a waiting job or a refusal. A test changes its settings copy, calls apply to save it
 * and to mark the model as listening, and then passes one datagram's messages to deliver. Queues
 * are looked at right after deliver, while tests that need the work finished call settle first.
 * Where holdCommands is set, the running action does not end, so later ones stay in the queue and
 * can be counted. Cues are listed newest first, so index 0 belongs to the last message.
 */
#include "DispatchTestAccess.hpp"

#include "Executors/SpotifyFadeController.hpp"

using Status = CueActivity::Status;
using Listener = VarnelModel::Listener;

namespace {

// A model listening without a socket: the tests hand it decoded datagrams directly.
class DispatchTest : public ModelTest {
protected:
    // A working copy taken from the model in SetUp; a change to it means nothing to the model
    // until it is saved.
    VarnelSettings settings;

    void SetUp() override {
        makeModel();
        settings = model->settings();
    }

    // The listening state is set by hand because no socket is opened. Each test calls this before
    // its first deliver, so that the messages meet the saved settings.
    void apply() {
        model->save(settings);
        DispatchTestAccess::setListener(*model, Listener::listening);
    }

    void deliver(QList<OSCMessage> messages) { DispatchTestAccess::deliver(*model, std::move(messages)); }
    static OSCMessage cue(const char* address, std::optional<qint32> value = std::nullopt) {
        return {QString::fromUtf8(address), value};
    }

    // Gives the newest cue when an address came more than once. It throws when there is none, as a
    // reference cannot stand for "not found".
    const CueActivity& cueAt(const char* address) const {
        for (const auto& cue : model->cues())
            if (cue.address == QString::fromUtf8(address))
                return cue;
        throw std::runtime_error("no cue");
    }
    // An empty result can mean a line without a cue or no such line. The second also fails the
    // test, so expecting std::nullopt still proves that the line was logged.
    std::optional<QUuid> lineCue(const QString& text) const {
        for (const auto& entry : model->log())
            if (entry.text == text)
                return entry.cueID;
        ADD_FAILURE() << "no line " << text.toStdString();
        return std::nullopt;
    }

    VisualAction guided(const char* address, bool enabled = true) {
        VisualAction action(QStringLiteral("Open ") + QString::fromUtf8(address), QString::fromUtf8(address),
                            QStringLiteral("com.example.app"), VisualAction::OpenApp{});
        action.enabled = enabled;
        return action;
    }
    // Approval comes after the source is set, because it is given to one revision of a script.
    LocalAction script(const char* address, bool enabled, bool approved) {
        LocalAction action;
        action.setName(QStringLiteral("Script"));
        action.setAddress(QString::fromUtf8(address));
        action.setLanguage(LocalAction::Language::shell);
        action.setSource(QStringLiteral("true"));
        action.setEnabled(enabled);
        if (approved)
            action.approve();
        return action;
    }
};

struct UnmappedCase {
    const char* name;
    QList<OSCMessage> messages;
    const char* line;
};

class DispatchUnmapped : public DispatchTest, public ::testing::WithParamInterface<UnmappedCase> {};

TEST_P(DispatchUnmapped, EveryMessageOpensACueAndTheUnmappedOnesAreSummedUp) {
    apply();
    deliver(GetParam().messages);
    settle();
    EXPECT_EQ(model->cues().size(), GetParam().messages.size());
    // Mapped messages are passed over here, since their status depends on how their action went;
    // only the unmapped ones have a fixed outcome.
    for (const auto& cue : model->cues())
        if (!model->table().contains(cue.address)) {
            EXPECT_EQ(cue.status, Status::unknown);
        }
    // The filter without its first letter finds both "Unmapped" and "unmapped". Comparing the
    // joined results with a list of one proves that a bundle gets a single line, not one for each
    // message.
    EXPECT_EQ(logTexts().filter(QStringLiteral("nmapped")) + logTexts().filter(QStringLiteral("Unknown")),
              QStringList{QString::fromUtf8(GetParam().line)});
}

// A lone message is named by its address. In a bundle the counted line is used even when the count
// is 1, as the last case shows with one mapped and one unmapped message.
INSTANTIATE_TEST_SUITE_P(Cases, DispatchUnmapped,
                         ::testing::Values(UnmappedCase{"OneMessage",
                                                        {{QStringLiteral("/nowhere"), std::nullopt}},
                                                        "Unknown OSC address · /nowhere"},
                                           UnmappedCase{"BundleOfThreeTwoUnmapped",
                                                        {{QStringLiteral("/a"), std::nullopt},
                                                         {QStringLiteral("/keynote/next"), std::nullopt},
                                                         {QStringLiteral("/b"), std::nullopt}},
                                                        "2 unmapped OSC messages in bundle."},
                                           UnmappedCase{"BundleOfTwoOneUnmapped",
                                                        {{QStringLiteral("/a"), std::nullopt},
                                                         {QStringLiteral("/keynote/next"), std::nullopt}},
                                                        "1 unmapped OSC messages in bundle."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, TheFirstTableHoldingTheAddressWinsAndDisabledEntriesEndThere) {
    SequenceMapping sequence;
    sequence.name = QStringLiteral("Show");
    sequence.address = QStringLiteral("/seq/off");
    sequence.enabled = false;
    sequence.steps = {SequenceStep(SequenceStep::Wait{QUuid::createUuid(), 1})};
    settings.setSequences({sequence});
    settings.setVisualActions({guided("/guided/off", false)});
    // The first script is both disabled and unapproved and the second only unapproved, which shows
    // the order of the checks: disabled is reported before a missing approval.
    settings.setLocalActions({script("/script/off", false, false), script("/script/unapproved", true, false)});
    Mapping disabled(QStringLiteral("/map/off"), Action::keynoteNext);
    disabled.setEnabled(false);
    settings.mappings.append(disabled);
    apply();

    deliver({cue("/seq/off"), cue("/guided/off"), cue("/script/off"), cue("/script/unapproved"), cue("/map/off")});
    EXPECT_EQ(cueAt("/seq/off").status, Status::disabled);
    EXPECT_EQ(cueAt("/seq/off").name, QStringLiteral("Show"));
    EXPECT_EQ(cueAt("/guided/off").status, Status::disabled);
    EXPECT_EQ(cueAt("/script/off").status, Status::disabled);
    EXPECT_EQ(cueAt("/script/unapproved").status, Status::approval);
    EXPECT_EQ(cueAt("/map/off").status, Status::disabled);
    EXPECT_EQ(cueAt("/map/off").name, displayTitle(Action::keynoteNext));

    // Of these four lines only the guided one is tied to its cue. The others are logged without a
    // cue, although their messages opened one each.
    EXPECT_EQ(lineCue(QStringLiteral("Mapping disabled · Open /guided/off")), cueAt("/guided/off").id);
    EXPECT_EQ(lineCue(QStringLiteral("Mapping disabled · /script/off")), std::nullopt);
    EXPECT_EQ(lineCue(QStringLiteral("Mapping awaiting approval · /script/unapproved")), std::nullopt);
    EXPECT_EQ(lineCue(QStringLiteral("Mapping disabled · /map/off")), std::nullopt);
    EXPECT_EQ(logTexts().size(), 4); // the disabled sequence logs nothing
}

TEST_F(DispatchTest, AGoToSlideWithoutASlideFailsAndIsSummedUp) {
    apply();
    // The first message lacks the slide number and fails, while the second must still run: one bad
    // cue does not stop the rest of its bundle.
    deliver({cue("/keynote/goto"), cue("/keynote/goto", 4)});
    settle();
    const auto& failed = model->cues().at(1);
    EXPECT_EQ(failed.status, Status::failed);
    EXPECT_EQ(failed.detail, QStringLiteral("Supply a positive OSC integer slide number."));
    EXPECT_EQ(model->cues().at(0).status, Status::completed);
    EXPECT_TRUE(logTexts().contains(
        QStringLiteral("Skipped 1 Impress jump cues. Supply one positive OSC int32 slide number.")));
}

TEST_F(DispatchTest, EighteenGuidedCuesStartOneQueueSixteenAndSkipTheLast) {
    QList<VisualAction> actions;
    QList<OSCMessage> messages;
    // Eighteen is one more than fits: the first starts at once, sixteen wait, and the last finds
    // the queue full and is skipped.
    for (int i = 0; i < 18; ++i) {
        const auto address = QByteArray("/g/") + QByteArray::number(i);
        actions.append(guided(address.constData()));
        messages.append({QString::fromUtf8(address), std::nullopt});
    }
    settings.setVisualActions(actions);
    apply();
    deliver(messages);

    EXPECT_TRUE(model->isActionBusy());
    EXPECT_EQ(model->jobs().size(), 16u);
    EXPECT_EQ(model->cues().front().status, Status::skipped);
    EXPECT_EQ(model->cues().front().detail, QStringLiteral("Action queue full."));
    EXPECT_EQ(logTexts().last(), QStringLiteral("Action queue full. Skipped 1 OSC cues."));

    // A Spotify cue is handed to its controller even with the queue full.
    deliver({cue("/spotify/play")});
    EXPECT_EQ(model->jobs().size(), 16u);
    EXPECT_NE(model->cues().front().detail, QStringLiteral("Action queue full."));
    // The cue runs although a guided action is still busy, so Spotify work goes beside the queue
    // and neither waits for it nor takes a place in it.
    EXPECT_EQ(model->cues().front().status, Status::running);
    // The controller's worker must be done before the model goes.
    EXPECT_TRUE(waitUntil([this] { return !model->spotify().hasWorker(); }));
}

TEST_F(DispatchTest, DuplicateKeynoteStopsAreCoalescedAndAStartBehindAStopIsQueued) {
    fakes.holdCommands = true;
    apply();
    // The second stop is dropped against the action that is already running, as nothing is waiting
    // yet.
    deliver({cue("/keynote/stop"), cue("/keynote/stop")});
    const auto label = QStringLiteral("/keynote/stop → ") + displayTitle(Action::keynoteStop);
    EXPECT_EQ(model->currentPresentationAction(), Action::keynoteStop); // the first started at once
    EXPECT_EQ(model->cues().front().status, Status::skipped);
    EXPECT_EQ(model->cues().front().detail, QStringLiteral("Coalesced duplicate presentation cue."));
    EXPECT_EQ(lineCue(QStringLiteral("Display handoff · Coalesced duplicate request · ") + label), std::nullopt);

    // The stop from before is still running. The start is queued because it asks for something
    // else, and the next stop because a start now lies before it. Only the last stop repeats the
    // job in front of it, so three messages leave two jobs.
    deliver({cue("/keynote/start"), cue("/keynote/stop"), cue("/keynote/stop")});
    ASSERT_EQ(model->jobs().size(), 2u); // start, stop; the last stop duplicates the waiting one
    EXPECT_EQ(model->jobs().at(0).work.action(), Action::keynoteStart);
    EXPECT_EQ(model->jobs().at(1).work.action(), Action::keynoteStop);
    EXPECT_EQ(model->cues().front().status, Status::skipped);
    // A Stop job carries its trace and the return to ZEDI, the setting being absent.
    EXPECT_TRUE(model->jobs().at(1).returnToZEDI);
    ASSERT_TRUE(model->jobs().at(1).timing);
    // The trace has its first line while the job is still waiting, so it covers the time in the
    // queue as well.
    EXPECT_EQ(model->jobs().at(1).timing->lines().size(), 1);
}

TEST_F(DispatchTest, AWaitingStopWhoseMappingChangedIsNotCoalescedAgainst) {
    fakes.holdCommands = true;
    apply();
    deliver({cue("/keynote/next"), cue("/keynote/stop")}); // next runs, stop waits
    ASSERT_EQ(model->jobs().size(), 1u);
    // Only the display name changes, while address and action stay the same. That is enough to
    // make the waiting job a different request, so the new stop is queued behind it: two jobs
    // instead of one.
    for (auto& mapping : settings.mappings)
        if (mapping.address == QStringLiteral("/keynote/stop"))
            mapping.displayName = QStringLiteral("Stop the show");
    model->save(settings);
    deliver({cue("/keynote/stop")});
    EXPECT_EQ(model->jobs().size(), 2u);
}

TEST_F(DispatchTest, WithTheReturnToZEDIOffAStopHasNoTraceAndNoReturn) {
    fakes.holdCommands = true;
    settings.setReturnToZEDIAfterPresentation(false);
    apply();
    // The next cue only keeps the model busy, so that the stop stays in the queue where its fields
    // can be read.
    deliver({cue("/keynote/next"), cue("/keynote/stop")});
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_FALSE(model->jobs().front().returnToZEDI);
    EXPECT_FALSE(model->jobs().front().timing);
}

// Discarding OSC work: OSC sequences are cancelled, OSC jobs and non-test scripts are dropped with their cues
// skipped and their sequence steps finished; manual work stays.
TEST_F(DispatchTest, DiscardingDropsOSCWorkAndKeepsManualWork) {
    fakes.holdCommands = true;
    apply();
    // The first cue runs and the other three wait. The manual test below becomes the fourth job,
    // the only one that does not come from OSC.
    deliver({cue("/keynote/next"), cue("/keynote/next"), cue("/keynote/previous"), cue("/keynote/next")});
    model->test(*model->table().find(QStringLiteral("/keynote/previous")), std::nullopt, false);
    ASSERT_EQ(model->jobs().size(), 4u);

    int finished = 0;
    std::optional<QString> finishText;
    // Stands for a sequence waiting on its step. The callback counts its calls because a dropped
    // step must be finished exactly once: with no call the sequence would wait on, and with two it
    // would be told twice.
    VarnelModel::SequenceWork step{QUuid::createUuid(), [] { return true; },
                                   [&](std::optional<QString> text) {
                                       ++finished;
                                       finishText = text;
                                   }};
    const auto scriptCue = model->receiveCue(QStringLiteral("/s"), QStringLiteral("Script"));
    // The three scripts differ in who waits for them: a cue, a sequence step, or nobody because it
    // is a test. Only the test may survive the discarding.
    DispatchTestAccess::addLocalJob(*model, {script("/s", true, true), false, scriptCue, std::nullopt});
    DispatchTestAccess::addLocalJob(*model, {script("/s", true, true), false, std::nullopt, step});
    DispatchTestAccess::addLocalJob(*model, {script("/s", true, true), true, std::nullopt, std::nullopt});
    // Both bodies return at once. What is compared later is the cancel flag of each handle, not
    // whether work was interrupted.
    const auto osc = TaskHandle::start([](CancellationToken) -> QCoro::Task<> { co_return; });
    const auto manual = TaskHandle::start([](CancellationToken) -> QCoro::Task<> { co_return; });
    SequenceMapping first, second;
    DispatchTestAccess::addRunningSequence(*model, first, osc, true);
    DispatchTestAccess::addRunningSequence(*model, second, manual, false);

    DispatchTestAccess::discardOSCJobs(*model);
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_FALSE(model->jobs().front().fromOSC);
    // Index 0 is the script's cue, received last, and 1 to 3 are the waiting OSC cues. The manual
    // test opened no cue, and the cue already running, at index 4, is left out.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(model->cues().at(i).status, Status::skipped);
        EXPECT_EQ(model->cues().at(i).detail, QStringLiteral("Receiver stopped."));
    }
    EXPECT_EQ(model->cues().front().status, Status::skipped);
    ASSERT_EQ(model->localJobs().size(), 1u);
    EXPECT_TRUE(model->localJobs().front().test);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(finishText, QStringLiteral("Receiver stopped."));
    EXPECT_TRUE(osc.isCancelled());
    EXPECT_FALSE(manual.isCancelled());
    // The count covers the three OSC jobs only; the two dropped scripts are not part of it.
    EXPECT_EQ(logTexts().filter(QStringLiteral("Discarded")),
              QStringList{QStringLiteral("Discarded 3 queued OSC actions.")});

    // With no OSC job waiting, dropped scripts alone log nothing.
    DispatchTestAccess::addLocalJob(*model, {script("/s", true, true), false, std::nullopt, std::nullopt});
    DispatchTestAccess::discardOSCJobs(*model);
    EXPECT_EQ(logTexts().filter(QStringLiteral("Discarded")).size(), 1);
    // The one left is still the test script from the first round; the script added just above is
    // gone.
    EXPECT_EQ(model->localJobs().size(), 1u);
}

} // namespace
