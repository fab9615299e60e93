/*
 * Tests the two layers below the model: the driver that turns presenter probes into a playback
 * state, and the session that decides from that state whether a Start may run and what happens to
 * the captured ZEDI. The driver tests answer its requests from tables and compare the order of the
 * probes and the sentence kept for an unknown state. The session tests use a scripted driver that
 * writes into the same call list as the capture and clear callbacks, so one list shows the order
 * across all of them. An open session has a 24-hour expiry sleeping on virtual time, so most runs
 * keep the clock still and move it by hand.
 */
#include "Handoff/PresentationDriver.hpp"
#include "Handoff/PresentationSession.hpp"
#include "Platform/Office/Impress/ImpressPresenter.hpp"
#include "Platform/Sleep.hpp"

#include "VarnelCore/Mappings.hpp"

#include "HandoffTestSupport.hpp"

#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace std::chrono_literals;
using DisplayHandoff::Playback;

const QString keynoteID = QStringLiteral("libreoffice-impress");

// ---------------------------------------------------------------------------------------------------------------
// The Keynote driver's playback probes.

enum class Probe { playing, stopped };

// Each row sets what the presenter would answer to either probe, and lists the probes that may be
// sent before the driver makes up its mind. A row can let both probes pass, which shows that the
// first one asked decides.
struct ProbeCase {
    const char* name;
    bool keynoteRunning;
    // Picks the first question: true asks for playing first, false for stopped first. The second
    // probe is sent when the first is refused and the presenter still runs.
    bool checkingActivePlayback;
    bool playingPasses;
    bool stoppedPasses;
    // The presenter stops running once it has answered the first probe, so a refused first probe
    // is not followed by a second one and the state stays unknown.
    bool quitsDuringFirstProbe;
    std::vector<Probe> probes;
    Playback answer;
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

class KeynoteProbeOrder : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(KeynoteProbeOrder, runsTheProbesInTheOrderTheFlagSets) {
    const auto& c = GetParam();
    bool running = c.keynoteRunning;
    std::vector<Probe> probes;
    QList<PresenterRequest> others;
    // An empty result means the probe passed; notPresenting and stillPresenting are the
    // presenter's regular way of saying no. Requests of other kinds are collected apart, so that
    // the test can show that asking for playback starts and stops nothing.
    auto run = [&](PresenterRequest request) -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> failure;
        if (request.kind == PresenterRequest::Kind::playingProbe) {
            probes.push_back(Probe::playing);
            if (!c.playingPasses)
                failure = Presenter::notPresenting;
        } else if (request.kind == PresenterRequest::Kind::stoppedProbe) {
            probes.push_back(Probe::stopped);
            if (!c.stoppedPasses)
                failure = Presenter::stillPresenting;
        } else {
            others.append(request);
        }
        // Counts the probe just recorded, so the change happens after the first answer and before
        // the driver can ask again.
        if (c.quitsDuringFirstProbe && probes.size() == 1)
            running = false;
        co_return failure;
    };
    const auto driver =
        PresentationDriver::keynote(PresenterRequest{}, c.checkingActivePlayback, run, [&] { return running; });

    EXPECT_EQ(runTask(driver.playback()), c.answer);
    EXPECT_EQ(probes, c.probes);
    EXPECT_TRUE(others.isEmpty());
    EXPECT_EQ(driver.playbackFailure(), QString()) << "a presenter that answered its state was asked";
}

// Not running counts as stopped without any probe, under either flag. For startPathStopped both
// probes would pass, but stopped is asked first and wins. For startPathPlaying the refusal of
// stopped alone is not enough: the answer is playing after the second probe has passed.
const ProbeCase probeCases[] = {
    {"notRunningStartPath", false, false, true, true, false, {}, Playback::stopped},
    {"notRunningHandoff", false, true, true, true, false, {}, Playback::stopped},
    {"handoffPlaying", true, true, true, false, false, {Probe::playing}, Playback::playing},
    {"handoffStopped", true, true, false, true, false, {Probe::playing, Probe::stopped}, Playback::stopped},
    {"handoffNeitherPasses", true, true, false, false, false, {Probe::playing, Probe::stopped}, Playback::unknown},
    {"handoffKeynoteQuits", true, true, false, true, true, {Probe::playing}, Playback::unknown},
    {"startPathStopped", true, false, true, true, false, {Probe::stopped}, Playback::stopped},
    {"startPathPlaying", true, false, true, false, false, {Probe::stopped, Probe::playing}, Playback::playing},
    {"startPathNeitherPasses", true, false, false, false, false, {Probe::stopped, Probe::playing}, Playback::unknown},
    {"startPathKeynoteQuits", true, false, true, false, true, {Probe::stopped}, Playback::unknown},
};

INSTANTIATE_TEST_SUITE_P(Driver, KeynoteProbeOrder, ::testing::ValuesIn(probeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A probe the presenter could not take says why in its own words; the driver keeps that sentence for an unknown
// answer, and only for one.
struct UnaskedCase {
    const char* name;
    bool checkingActivePlayback;
    // Nothing here means that the probe passes; a text is the reason it did not. Whether that text
    // is kept depends on its being something other than the presenter's regular refusal.
    std::optional<QString> playingAnswer;
    std::optional<QString> stoppedAnswer;
    Playback answer;
    QString failure;
};

void PrintTo(const UnaskedCase& c, std::ostream* os) {
    *os << c.name;
}

const QString notYourPipe = QStringLiteral("The Impress control pipe /tmp/OSL_PIPE_1000_quorvel does not belong to "
                                           "you, so Quorvel did not connect to it.");

class KeynoteProbeFailure : public ::testing::TestWithParam<UnaskedCase> {};

TEST_P(KeynoteProbeFailure, keepsThePresentersSentenceOnlyWhenItCouldNotBeAsked) {
    const auto& c = GetParam();
    bool failing = true;
    // Has two modes. While failing is set it gives the row's answers; afterwards it passes the
    // stopped probe and refuses the playing one, so the same driver arrives at stopped whichever
    // it asks first.
    auto run = [&](PresenterRequest request) -> QCoro::Task<std::optional<QString>> {
        if (!failing)
            co_return request.kind == PresenterRequest::Kind::stoppedProbe ? std::nullopt
                                                                           : std::optional(Presenter::notPresenting);
        co_return request.kind == PresenterRequest::Kind::playingProbe ? c.playingAnswer : c.stoppedAnswer;
    };
    const auto driver =
        PresentationDriver::keynote(PresenterRequest{}, c.checkingActivePlayback, run, [] { return true; });

    EXPECT_EQ(runTask(driver.playback()), c.answer);
    EXPECT_EQ(driver.playbackFailure(), c.failure);
    // The driver is asked again without being rebuilt, so a sentence left over from the first
    // round would still be there to see.
    failing = false;
    EXPECT_EQ(runTask(driver.playback()), Playback::stopped);
    EXPECT_EQ(driver.playbackFailure(), QString()) << "a later answer forgets the earlier sentence";
}

const QString timedOut = ImpressPresenter::timedOutText(30s);

// In askedThenUnreadable the stopped probe gets a regular refusal, then the playing probe fails
// with a helper error, and that error is what remains. In bothStatesRefused both answers are
// regular, so the state is unknown with no sentence. In unansweredThenPlaying the first probe
// times out, but the second passes and the time-out is dropped.
const UnaskedCase unaskedCases[] = {
    {"pipeOfAnotherUserAtStart", false, notYourPipe, notYourPipe, Playback::unknown, notYourPipe},
    {"pipeOfAnotherUserAtHandoff", true, notYourPipe, notYourPipe, Playback::unknown, notYourPipe},
    {"helperTimedOut", false, timedOut, timedOut, Playback::unknown, timedOut},
    {"askedThenUnreadable", false, ImpressPresenter::helperFailedText, Presenter::stillPresenting, Playback::unknown,
     ImpressPresenter::helperFailedText},
    {"bothStatesRefused", false, Presenter::notPresenting, Presenter::stillPresenting, Playback::unknown, QString()},
    {"unansweredThenPlaying", false, std::nullopt, timedOut, Playback::playing, QString()},
};

INSTANTIATE_TEST_SUITE_P(Driver, KeynoteProbeFailure, ::testing::ValuesIn(unaskedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The runner fails each request with the same text, which shows that start and stop hand the
// presenter's error back unchanged.
TEST(KeynoteDriver, startsWithItsRequestAndStopsWaitingForTheSlideshowToEnd) {
    FakeDesktop desktop;
    bool officeRuns = false;
    QList<PresenterRequest> ran;
    auto run = [&](PresenterRequest request) -> QCoro::Task<std::optional<QString>> {
        ran.append(request);
        co_return QStringLiteral("Keynote did not exit presentation mode.");
    };
    const PresenterRequest start{.kind = PresenterRequest::Kind::openAndStart, .slide = 0, .path = "/show/Deck.odp"};
    const auto driver = PresentationDriver::keynote(start, false, run, [&] { return officeRuns; });

    EXPECT_EQ(driver.bundleIdentifier, keynoteID);
    // Whether it runs is the presenter's word, whatever the desktop's windows say.
    desktop.applications().addRunning(keynoteID);
    EXPECT_FALSE(driver.isRunning());
    officeRuns = true;
    EXPECT_TRUE(driver.isRunning());

    EXPECT_EQ(runTask(driver.start()), QStringLiteral("Keynote did not exit presentation mode."));
    EXPECT_EQ(runTask(driver.stop()), QStringLiteral("Keynote did not exit presentation mode."));
    // Stops the test here if a request is missing, since the next two lines index into the list.
    // The order matters as well: the Start's own request first, then the one the driver builds for
    // the Stop.
    ASSERT_EQ(ran.size(), 2);
    EXPECT_EQ(ran[0], start);
    EXPECT_EQ(ActionRequest(ran[1]), request(Action::keynoteStop, QString(), std::nullopt, true));
}

// ---------------------------------------------------------------------------------------------------------------
// The presentation session.

// A presenter whose playback answers and Start result the test sets; it records what was asked of it.
struct ScriptedPresenter {
    QStringList& calls;
    std::deque<Playback> playback = {};
    std::optional<QString> startError = {};
    std::chrono::milliseconds startDuration{0};
    QString unasked = {}; // why the presenter could not be asked for its playback

    PresentationDriver driver(const QString& bundleIdentifier = keynoteID) {
        PresentationDriver d;
        d.bundleIdentifier = bundleIdentifier;
        d.isRunning = [] { return true; };
        d.playback = [this]() -> QCoro::Task<Playback> {
            calls.append(QStringLiteral("playback"));
            co_return takeFront(playback, Playback::unknown);
        };
        d.playbackFailure = [this] { return unasked; };
        d.prepareStart = [this](LogFunction) { calls.append(QStringLiteral("prepareStart")); };
        d.start = [this]() -> QCoro::Task<std::optional<QString>> {
            // Recorded before the wait, so the call list shows the Start even while it is still
            // running. With a zero duration there is no sleep at all, and the Start can finish on
            // a clock that stands still.
            calls.append(QStringLiteral("start"));
            if (startDuration > 0ms)
                co_await sleepFor(startDuration);
            co_return std::optional<QString>(startError); // a copy: the next Start answers the same
        };
        d.stop = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        return d;
    }
};

class SessionTest : public ::testing::Test {
protected:
    FakeDesktop desktop;
    // Comes before the presenter because that holds a reference to this list, and before the
    // session because its callbacks append to it.
    QStringList calls;
    QStringList lines;
    ScriptedPresenter presenter{calls};
    std::chrono::milliseconds clearDuration{0};
    // The first callback captures ZEDI and is told whether the output belongs to it; the second
    // forgets the capture. Both write to the list the presenter uses, which is how tests can tell
    // that a clear came before a new capture.
    std::shared_ptr<PresentationSession> session = std::make_shared<PresentationSession>(
        [this](bool captureOutput, LogFunction) -> QCoro::Task<void> {
            calls.append(QStringLiteral("capture output=%1").arg(captureOutput ? "true" : "false"));
            co_return;
        },
        [this]() -> QCoro::Task<void> {
            calls.append(QStringLiteral("clear"));
            if (clearDuration > 0ms)
                co_await sleepFor(clearDuration);
        });

    LogFunction log() {
        return [this](const QString& line) { lines.append(line); };
    }

    // With an expiry armed, virtual time must not run ahead by itself.
    std::optional<QString> start(std::deque<Playback> playback, bool switchPresentation = false,
                                 bool captureOutput = true) {
        presenter.playback = std::move(playback);
        return runTask(session->start(presenter.driver(), captureOutput, switchPresentation, log()),
                       RunOptions{.autoAdvance = false});
    }

    // Opens a session from a stopped presenter and forgets what that recorded.
    void open() {
        ASSERT_EQ(start({Playback::stopped}), std::nullopt);
        ASSERT_EQ(session->owner(), keynoteID);
        calls.clear();
        lines.clear();
    }

    void finishSession() {
        runTask(session->finish(QStringLiteral("Stop completed"), log()), RunOptions{.autoAdvance = false});
    }

    // Moving the clock makes sleepers due; draining the main thread then lets their coroutines
    // run, so the effects can be checked as soon as this returns.
    void advance(std::chrono::nanoseconds duration) {
        desktop.clock().advance(duration);
        drainMainThread();
    }

    void TearDown() override {
        // No expiry is left sleeping on a clock that goes away.
        if (session->owner())
            finishSession();
        drainMainThread();
    }
};

const QString createdLine = QStringLiteral("Display handoff · Created presentation session for libreoffice-impress.");
const QString preservedLine =
    QStringLiteral("Display handoff · Start failed and playback may be active. Existing capture preserved for Stop.");

TEST_F(SessionTest, aStartFromStoppedOpensTheSessionAndCapturesBeforeTheStartCommand) {
    EXPECT_EQ(start({Playback::stopped}, false, false), std::nullopt);

    EXPECT_EQ(session->owner(), keynoteID);
    EXPECT_TRUE(session->hasPendingExpiry());
    // The capture comes before the Start command because the Start puts the presenter in front,
    // and by then it would be too late to see what was there before. The false passed for
    // captureOutput reaches the callback unchanged.
    EXPECT_EQ(calls, (QStringList{"playback", "capture output=false", "prepareStart", "start"}));
    EXPECT_EQ(lines, QStringList{createdLine});
}

// Stopped playback means the old session's presentation is over, so its capture is cleared before
// the new one is made. The other order would throw away the fresh capture.
TEST_F(SessionTest, aStartFromStoppedReplacesAnOpenSession) {
    open();
    EXPECT_EQ(start({Playback::stopped}), std::nullopt);

    EXPECT_EQ(calls, (QStringList{"playback", "clear", "capture output=true", "prepareStart", "start"}));
    EXPECT_EQ(lines,
              (QStringList{"Display handoff · Invalidated presentation session · new presentation.", createdLine}));
    EXPECT_EQ(session->owner(), keynoteID);
}

// An ignored Start returns no error. The single playback call shows that nothing was captured,
// prepared or sent, so the capture from before the running show is still the one a Stop will use.
TEST_F(SessionTest, aStartWhilePlayingIsIgnoredAndKeepsTheSession) {
    open();
    EXPECT_EQ(start({Playback::playing}), std::nullopt);

    EXPECT_EQ(calls, QStringList{"playback"});
    EXPECT_EQ(lines,
              QStringList{"Display handoff · Start ignored because playback is active. Existing capture preserved."});
    EXPECT_EQ(session->owner(), keynoteID);
    EXPECT_TRUE(session->hasPendingExpiry());
}

// A switch is requested here, yet the unknown state still refuses it: permission to replace a
// running presentation does not replace knowing whether one runs.
TEST_F(SessionTest, anUnknownPlaybackRefusesTheStartAndChangesNothing) {
    open();
    EXPECT_EQ(start({Playback::unknown}, true),
              QStringLiteral("Playback state could not be verified. Existing handoff capture was preserved."));

    EXPECT_EQ(calls, QStringList{"playback"});
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(session->owner(), keynoteID);
}

// A presenter that could not be asked is quoted, so a Start says what a Next says; the capture is named only when a
// session holds one.
struct UnaskedStart {
    const char* name;
    bool sessionOpen;
    QString unasked;
    QString sentence;
};

// The part about the preserved capture is added to the presenter's own words when a session is
// open. Without such words the general sentence is used, and it is the same with and without a
// session.
class SessionUnaskedPresenter : public SessionTest, public ::testing::WithParamInterface<UnaskedStart> {};

TEST_P(SessionUnaskedPresenter, refusesTheStartInThePresentersWordsAndChangesNothing) {
    const auto& c = GetParam();
    if (c.sessionOpen)
        open();
    presenter.unasked = c.unasked;
    EXPECT_EQ(start({Playback::unknown}, true), c.sentence);

    EXPECT_EQ(calls, QStringList{"playback"});
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(session->owner().has_value(), c.sessionOpen);
}

const QString unverifiedSentence =
    QStringLiteral("Playback state could not be verified. Existing handoff capture was preserved.");

INSTANTIATE_TEST_SUITE_P(Sentences, SessionUnaskedPresenter,
                         ::testing::Values(UnaskedStart{"pipeWithoutSession", false, notYourPipe, notYourPipe},
                                           UnaskedStart{"pipeWithSession", true, notYourPipe,
                                                        notYourPipe +
                                                            QStringLiteral(" Existing handoff capture was preserved.")},
                                           UnaskedStart{"askedWithoutSession", false, QString(), unverifiedSentence},
                                           UnaskedStart{"askedWithSession", true, QString(), unverifiedSentence}),
                         [](const auto& info) { return std::string(info.param.name); });

// The token is cancelled before the call, but playback is still asked once; the cancellation takes
// effect before anything is captured. No expiry is armed, so this run can use the default options.
TEST_F(SessionTest, aCancelledStartChangesNothing) {
    CancellationToken token;
    token.cancel();
    presenter.playback = {Playback::stopped};
    const auto result = runTask(session->start(presenter.driver(), true, false, log(), token));

    EXPECT_EQ(result, QStringLiteral("Presentation Start cancelled."));
    EXPECT_EQ(calls, QStringList{"playback"});
    EXPECT_FALSE(session->owner());
    EXPECT_FALSE(session->hasPendingExpiry());
}

// The first expiry is due at 24 h and the switch happens at 12 h. After the next 12 h the clock is
// 0.25 s past 24 h and the session is still open, so the old expiry is gone. Another 12 h reach 36
// h and 0.25 s, by which time the renewed one has ended the session.
TEST_F(SessionTest, aSwitchWithinTheSessionKeepsTheCaptureAndRenewsTheExpiry) {
    open();
    advance(12h);
    presenter.startDuration = 250ms;
    presenter.playback = {Playback::playing};
    // The Start takes virtual time; the renewed expiry lies further ahead than the Start's own wait.
    EXPECT_EQ(runTask(session->start(presenter.driver(), true, true, log())), std::nullopt);

    EXPECT_EQ(calls, (QStringList{"playback", "prepareStart", "start"}));
    EXPECT_EQ(lines, (QStringList{"Display handoff · Switching Impress presentations with the existing capture.",
                                  "Display handoff · Specific Impress Start · verified playback · 0.25 seconds."}));

    advance(12h);
    EXPECT_EQ(session->owner(), keynoteID) << "the first Start's expiry was replaced";
    advance(12h);
    EXPECT_FALSE(session->owner());
}

// Playback was active before the Start, so a failure does not show that nothing is playing. The
// session is kept for a later Stop, and the one playback entry in the list shows that the state
// was not asked for again.
TEST_F(SessionTest, aSwitchWhilePlayingWithoutASessionOpensOne) {
    presenter.startError = QStringLiteral("Keynote could not open the presentation.");
    EXPECT_EQ(start({Playback::playing}, true), presenter.startError);

    // Playback may be active, so the failed Start keeps the new session without asking again.
    EXPECT_EQ(calls, (QStringList{"playback", "capture output=true", "prepareStart", "start"}));
    EXPECT_EQ(lines,
              (QStringList{createdLine, "Display handoff · Specific Impress Start · start failed · 0.00 seconds.",
                           preservedLine}));
    EXPECT_EQ(session->owner(), keynoteID);
    EXPECT_TRUE(session->hasPendingExpiry());
}

// A capture is reused just for the presenter that owns it. Here the owner differs, so the switch
// goes the way of a new presentation: clear, capture, then start.
TEST_F(SessionTest, aSwitchWithinASessionOfAnotherPresenterOpensANewOne) {
    presenter.playback = {Playback::stopped};
    ASSERT_EQ(runTask(session->start(presenter.driver(QStringLiteral("com.example.presenter")), true, false, log()),
                      RunOptions{.autoAdvance = false}),
              std::nullopt);
    calls.clear();
    lines.clear();

    EXPECT_EQ(start({Playback::playing}, true), std::nullopt);
    EXPECT_EQ(calls, (QStringList{"playback", "clear", "capture output=true", "prepareStart", "start"}));
    EXPECT_EQ(lines.value(0), "Display handoff · Invalidated presentation session · new presentation.");
    EXPECT_EQ(session->owner(), keynoteID);
}

// Playback is asked a second time after the error. Still stopped means the show did not begin, so
// there is nothing for a Stop to return from, and both the capture and the expiry are dropped.
TEST_F(SessionTest, aFailedStartWithPlaybackStillStoppedEndsTheSession) {
    presenter.startError = QStringLiteral("Action timed out after 30 seconds.");
    EXPECT_EQ(start({Playback::stopped, Playback::stopped}), presenter.startError);

    EXPECT_EQ(calls, (QStringList{"playback", "capture output=true", "prepareStart", "start", "playback", "clear"}));
    EXPECT_EQ(lines, (QStringList{createdLine, "Display handoff · Invalidated presentation session · failed Start "
                                               "with playback stopped."}));
    EXPECT_FALSE(session->owner());
    EXPECT_FALSE(session->hasPendingExpiry());
}

// The second answer is unknown, and the show may have begun in spite of the error. Ending the
// session here would leave a later Stop without the capture it needs, so the doubt is settled in
// favour of keeping it.
TEST_F(SessionTest, aFailedStartThatMayHaveStartedKeepsTheSessionForTheStop) {
    presenter.startError = QStringLiteral("Action timed out after 30 seconds.");
    EXPECT_EQ(start({Playback::stopped, Playback::unknown}), presenter.startError);

    EXPECT_EQ(lines, (QStringList{createdLine, preservedLine}));
    EXPECT_EQ(session->owner(), keynoteID);
    EXPECT_TRUE(session->hasPendingExpiry());
}

TEST_F(SessionTest, finishWithoutASessionDoesNothing) {
    finishSession();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(lines.isEmpty());
}

// The second finish finds no owner and does nothing. Moving 25 h ahead passes the time at which
// the expiry would have fired; the line count staying at one shows that it was cancelled.
TEST_F(SessionTest, finishClearsOnceAndCancelsTheExpiry) {
    open();
    finishSession();
    finishSession();

    EXPECT_EQ(calls, QStringList{"clear"});
    EXPECT_EQ(lines, QStringList{"Display handoff · Invalidated presentation session · Stop completed."});
    EXPECT_FALSE(session->hasPendingExpiry());
    advance(25h);
    EXPECT_EQ(lines.size(), 1);
}

TEST_F(SessionTest, aFinishWhileAnotherWaitsForItsClearFindsNoSession) {
    open();
    clearDuration = 100ms;
    // A QCoro task starts running when it is called, so this one gets as far as the sleep in its
    // clear callback before the next line runs.
    auto first = session->finish(QStringLiteral("Stop completed"), log());
    // Returns at once although the first call has not finished: the session gives up its owner
    // before it waits for the clear. If it did so afterwards, the capture would be cleared twice
    // and two reasons would be logged.
    runTask(session->finish(QStringLiteral("24-hour recovery limit reached"), log()));
    EXPECT_EQ(calls, QStringList{"clear"});
    EXPECT_TRUE(lines.isEmpty()) << "the first still waits for its clear";

    // Letting the clock advance by itself ends the 100 ms wait. The line appears now because it is
    // written after the clear has finished.
    runTask(std::move(first));
    EXPECT_EQ(calls, QStringList{"clear"});
    EXPECT_EQ(lines, QStringList{"Display handoff · Invalidated presentation session · Stop completed."});
}

// One millisecond before the limit nothing has happened yet; the last millisecond ends the
// session, so the limit itself already counts as expired.
TEST_F(SessionTest, theSessionExpiresAfterTwentyFourHoursOnTheContinuousClock) {
    open();
    advance(24h - 1ms);
    EXPECT_EQ(session->owner(), keynoteID);
    EXPECT_TRUE(lines.isEmpty());

    advance(1ms);
    EXPECT_FALSE(session->owner());
    EXPECT_EQ(calls, QStringList{"clear"});
    // Written through the log of the Start that armed it.
    EXPECT_EQ(lines,
              QStringList{"Display handoff · Invalidated presentation session · 24-hour recovery limit reached."});
}

TEST_F(SessionTest, anExpiryFindsADestroyedSessionGone) {
    open();
    std::weak_ptr<PresentationSession> weak = session;
    // Dropping the only shared pointer destroys the old session, which shows that the sleeping
    // expiry does not keep it alive. The replacement has empty callbacks, so an entry in the call
    // list could come from the old session alone, and it gives TearDown a valid session to look
    // at.
    session = std::make_shared<PresentationSession>([](bool, LogFunction) -> QCoro::Task<void> { co_return; },
                                                    []() -> QCoro::Task<void> { co_return; });
    EXPECT_TRUE(weak.expired());

    advance(24h);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(lines.isEmpty());
}

} // namespace
