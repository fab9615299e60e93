// The preferred Keynote Stop handoff: preflight, the scoped accessory policy, the coordinated Stop and recovery,
// the policy's return and the verification after it, with the whole trace written to the log as it returns.
#include "Handoff/DisplayHandoff.hpp"

#include "Handoff/ZEDIForeground.hpp"
#include "Platform/Applications.hpp"
#include "Platform/DisplayServer.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Sleep.hpp"
#include "Runtime/MainThread.hpp"
#include "Runtime/TaskHandle.hpp"

namespace DisplayHandoff {

namespace {

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Read at the moment of the call, so the trace shows who is in front then, not who was when the
// handoff began.
QString frontmostDescription() {
    return ZEDIForeground::describe(platform().applications().activeApplication());
}

// What one run shares with callbacks that may outlive a suspension (the mask's removal callback, the deadline).
struct RunState {
    // Set by the mask's removal callback; it stays empty while no removal was reported, and then
    // no time after removal is logged.
    std::optional<Instant> removedAt;
    // The pair last written to the trace. Samples repeat at every interval, so a line is added
    // only when one of the two changes: listed and frontmost true twice gives one line, frontmost
    // then turning false gives a second.
    std::optional<bool> lastMaskListed;
    std::optional<bool> lastMaskFrontmost;
    // Keeps the line about the output seen without the mask to one per run.
    bool confirmedWithoutMask = false;
    // The message of a full screen that could not be given back. The Stop itself succeeded, so it
    // is kept here and turned into a failure only at the very end.
    std::optional<QString> fullScreenNotGivenBack;
};

} // namespace

// Only the output restoration's probes are filled in; the scope, the ten-second policy deadline
// and the 50 ms sample interval keep the defaults of their declarations.
HandoffEnvironment HandoffEnvironment::standard() {
    HandoffEnvironment environment;
    environment.prerequisiteFailure = &ZEDIOutputRestoration::experimentPrerequisiteFailure;
    environment.audienceDisplay = &ZEDIOutputRestoration::experimentAudienceDisplay;
    environment.windowVisibility = &ZEDIOutputRestoration::experimentWindowVisibility;
    environment.controlWindow = &ZEDIOutputRestoration::experimentControlWindow;
    environment.selectOutput = &ZEDIOutputRestoration::experimentSelectOutput;
    environment.giveBackFullScreen = &ZEDIOutputRestoration::giveBackFullScreen;
    return environment;
}

QCoro::Task<Result> run(PresentationDriver driver, TransitionMask& mask, Configuration configuration, LogFunction log) {
    co_return co_await runWith(std::move(driver), mask, configuration, std::move(log), HandoffEnvironment::standard());
}

QCoro::Task<Result> runWith(PresentationDriver driver, TransitionMask& mask, Configuration configuration,
                            LogFunction log, HandoffEnvironment environment, CancellationToken token) {
    // Shared because the observers, the deadline task and the operations below each keep their own
    // hold on the trace.
    const auto timing = std::make_shared<TransitionTiming>();
    const auto state = std::make_shared<RunState>();
    timing->mark(QStringLiteral("Display handoff started · settle delay ") +
                 QString::number(configuration.settleMilliseconds) + QStringLiteral(" ms"));
    timing->mark(QStringLiteral("Initial foreground · ") + frontmostDescription());

    // Stays empty when the mask is off. The calls below hand the empty token on as it is instead
    // of branching on it.
    std::optional<QUuid> maskToken;
    if (configuration.maskPhase != TransitionMaskPhase::off)
        maskToken = mask.begin(timing, configuration.maskLifetime,
                               [state](Instant removedAt) { state->removedAt = removedAt; });

    Notice::Subscription spaceChanged =
        platform().applications().currentDesktopChanged().subscribe([&mask, maskToken, timing] {
            timing->mark(QStringLiteral("The desktop switched to another workspace"));
            mask.observe(maskToken);
        });
    // The handoff goes on without the mask: it may no longer cover the audience display.
    Notice::Subscription screensChanged =
        platform().displayServer().displaysChanged().subscribe([&mask, maskToken, timing] {
            timing->mark(QStringLiteral("Display configuration changed during the handoff"));
            mask.end(maskToken, QStringLiteral("display configuration changed"));
        });

    // Declared before the exit routine, which cancels it; it is started only once the policy is
    // held, so the earlier returns cancel an empty handle.
    TaskHandle deadline;
    // Every return from here on: the deadline stopped, the observers gone, the mask generation closed, the whole
    // trace in the log.
    const auto exit = [&](Result result) {
        deadline.cancel();
        // The observers go before the mask is ended and the trace is written, so a desktop or
        // display change can no longer act on the mask for this run.
        spaceChanged.reset();
        screensChanged.reset();
        mask.end(maskToken, QStringLiteral("handoff exited"));
        timing->markFinal(QStringLiteral("Final foreground · ") + frontmostDescription() +
                          QStringLiteral(" · total elapsed"));
        // Written last, so that the marks made by the steps above are in the log too.
        if (log) {
            for (const QString& line : timing->lines())
                log(QStringLiteral("ZEDI-first · ") + line);
        }
        return result;
    };
    // Refusals come before the Stop is sent and report the handoff as unavailable, which sets them
    // apart from the failures further down.
    const auto refuse = [&](const QString& reason) {
        timing->mark(QStringLiteral("Preflight exited · ") + reason);
        return exit(Result::unavailable(reason));
    };

    const RunningApplicationRef target = ZEDIForeground::experimentalTarget(*timing);
    if (!target)
        co_return refuse(QStringLiteral("The running ZEDI process could not be verified."));
    // Read once and used for the whole run: the window probes and the foreground test all refer to
    // this one process.
    const qint32 pid = target->processIdentifier();
    if (const auto failure = co_await environment.prerequisiteFailure(pid))
        co_return refuse(*failure);
    std::optional<quint32> audienceDisplay;
    // Only the mask needs the display. Without an answer the handoff still goes on, but no mask
    // phase is shown.
    if (maskToken)
        audienceDisplay = co_await environment.audienceDisplay();
    // Asked after the suspensions above, since the scope may have gone meanwhile. Nothing suspends
    // between this test and the call that takes the policy, so the pointer read there is still
    // present.
    if (!environment.scope())
        co_return refuse(QStringLiteral("The handoff runtime is unavailable."));
    // Tested before the policy is taken, so that a cancelled run has none to give back.
    if (token.isCancelled())
        co_return exit(Result::failed(QStringLiteral("Display handoff cancelled before Stop.")));
    // From here on the accessory policy is lent to this run, and both the normal path and the
    // deadline end it through the same token.
    const std::optional<QUuid> policy = environment.scope()->beginHandoffPolicy(timing);
    if (!policy)
        co_return refuse(QStringLiteral("The scoped accessory policy could not be verified."));

    // The scope is read afresh each time: the launch delegate may be gone by then.
    const auto scope = environment.scope;
    // False as soon as the scope is gone or no longer recognises the token, for example after the
    // user brought this program forward. The operations that act on ZEDI or the presenter test it
    // first, so a run that lost the policy stops acting.
    const auto owned = [scope, policy] {
        HandoffPolicyScope* current = scope();
        return current && current->ownsHandoffPolicy(*policy);
    };
    // A missing scope counts as not released, which the normal path reports as a failure.
    const auto endPolicy = [scope, policy, timing] {
        HandoffPolicyScope* current = scope();
        return current && current->endHandoffPolicy(*policy, timing);
    };

    // Bounds how long the policy is held even if the coordination hangs in a suspension. The limit
    // is copied into the task, and the mask is ended before the policy is given back.
    deadline = TaskHandle::start([&mask, maskToken, timing, endPolicy, limit = environment.policyDeadline](
                                     CancellationToken deadlineToken) -> QCoro::Task<> {
        co_await sleepFor(limit, deadlineToken);
        // The sleep also ends on cancellation, so this test tells a deadline that expired from one
        // that was called off.
        if (deadlineToken.isCancelled())
            co_return;
        timing->mark(QStringLiteral("Scoped accessory deadline expired · restoring policy"));
        mask.end(maskToken, QStringLiteral("handoff policy deadline"));
        endPolicy();
    });

    const QString presenterID = driver.bundleIdentifier;
    // The process identifier alone is not enough, because the system may give it to another
    // process after ZEDI has quit; the terminated test rules that out.
    const auto isFront = [target, pid] {
        const RunningApplicationRef frontmost = platform().applications().activeApplication();
        return !target->isTerminated() && frontmost && frontmost->processIdentifier() == pid;
    };

    Operations operations;
    operations.playback = driver.playback;
    // Activation needs the policy, a running presenter and ZEDIForeground's own consent; ownership
    // comes first, so the others are not asked once it is lost.
    operations.mayActivate = [owned, driver, target, presenterID] {
        return owned() && driver.isRunning() && ZEDIForeground::experimentMayActivate(target, presenterID);
    };
    // Does nothing when the policy is lost and reports nothing back; the following snapshots show
    // whether ZEDI came forward.
    operations.activate = [owned, target, presenterID, timing](bool afterStop) {
        if (owned())
            ZEDIForeground::requestExperimentalActivation(target, presenterID, afterStop, *timing);
    };
    // One sample of ZEDI's state, which also takes the mask away when the output and the
    // foreground allow it. It does not test ownership of the policy, so the verification can still
    // use it after the policy has been given back.
    operations.snapshot = [&mask, maskToken, environment, timing, state, pid,
                           isFront](bool includeControl) -> QCoro::Task<Snapshot> {
        bool control = false;
        // The control window is looked up only when asked for and ZEDI is in front, and without
        // raising it, so that sampling does not reorder windows.
        if (includeControl && isFront())
            control = co_await environment.controlWindow(pid, false);
        // Read before the suspension and kept, because the test further down must know whether
        // this very sample was taken with a mask window present.
        const std::optional<quint32> maskWindow = mask.windowID(maskToken);
        OutputVisibility visibility = co_await environment.windowVisibility(maskWindow);
        if (visibility.maskFrontmost && visibility.maskListed &&
            (state->lastMaskListed != visibility.maskListed || state->lastMaskFrontmost != visibility.maskFrontmost)) {
            state->lastMaskListed = visibility.maskListed;
            state->lastMaskFrontmost = visibility.maskFrontmost;
            timing->mark(QStringLiteral("Window list sample · mask listed=") + flag(*visibility.maskListed) +
                         QStringLiteral(" · first display-sized window=") + flag(*visibility.maskFrontmost));
        }
        const bool removed = mask.removeIfReady(maskToken, visibility.output, isFront());
        // The first sample was taken with the mask still up; it is repeated with no window
        // excluded, so the result describes the screen after the removal.
        if (removed)
            visibility = co_await environment.windowVisibility(std::nullopt);
        // Read again because the foreground may have changed during the suspensions above.
        const bool front = isFront();
        // A sample counts as free of the mask only if it was repeated after the removal or there
        // was no mask window when it began.
        if (state->removedAt && !state->confirmedWithoutMask && visibility.output && front &&
            (removed || !maskWindow)) {
            state->confirmedWithoutMask = true;
            timing->mark(QStringLiteral("Exact ZEDI output confirmed without mask · ") +
                         TransitionTiming::milliseconds(platform().clock().now() - *state->removedAt) +
                         QStringLiteral(" ms after mask removal"));
        }
        // The control window was looked up before the suspensions, so it counts only if ZEDI is in
        // front now. It reads false when the caller did not ask for it.
        co_return Snapshot{front, front && control, visibility.output};
    };
    // A lost policy gives the same false as a selection that did not succeed.
    operations.selectOutput = [owned, environment, timing]() -> QCoro::Task<bool> {
        if (!owned())
            co_return false;
        co_return co_await environment.selectOutput(timing);
    };
    operations.raiseControl = [owned, environment, pid]() -> QCoro::Task<void> {
        if (owned())
            co_await environment.controlWindow(pid, true);
    };
    operations.stop = [owned, driver, token, timing, state,
                       giveBack = environment.giveBackFullScreen]() -> QCoro::Task<std::optional<QString>> {
        // Tested directly before the dispatch with no suspension between, so the Stop is not sent
        // on a stale answer.
        if (token.isCancelled() || !owned())
            co_return QStringLiteral("Handoff policy was relinquished before dispatch.");
        auto error = co_await driver.stop();
        // The output window the show took full screen from is full screen again before the checks look for it.
        if (!error && giveBack) {
            if (const auto given = co_await giveBack()) {
                timing->mark(QStringLiteral("ZEDI output · ") + given->message);
                // Not returned as an error, because the Stop did go through and the recovery of
                // ZEDI must still run.
                if (!given->verified)
                    state->fullScreenNotGivenBack = given->message;
            }
        }
        co_return error;
    };
    operations.foregroundDescription = &frontmostDescription;

    // Shows the mask only in the configured phase. With the phase off the display was not asked
    // for and is empty, so even a matching phase shows nothing.
    const auto markPhase = [&mask, maskToken, audienceDisplay, shown = configuration.maskPhase,
                            token](TransitionMaskPhase phase) {
        if (phase == shown && audienceDisplay)
            mask.show(maskToken, *audienceDisplay, phase, token);
    };

    std::optional<QString> failure;
    {
        // The mask must not outlive a transition its caller gave up on.
        auto cancelled = token.onCancel([&mask, maskToken] {
            // Ended in a later turn of the main thread, where the mask belongs, and not inside the
            // cancelling call.
            postToMain([&mask, maskToken] { mask.end(maskToken, QStringLiteral("transition cancelled")); });
        });
        failure = co_await coordinate(operations, configuration.settleMilliseconds, timing, environment.sampleInterval,
                                      markPhase, token);
    }
    // The mask goes first on success and failure alike, so the policy's return and the checks
    // after it happen with the audience display uncovered.
    mask.end(maskToken,
             failure ? QStringLiteral("handoff failed") : QStringLiteral("handoff verified before policy restoration"));
    // Called off before the policy is ended, so the deadline cannot fire during the verification
    // and report an expiry.
    deadline.cancel();
    const bool released = endPolicy();
    // The policy has been given back by now in either case. If both the coordination and the
    // release failed, the user reads the coordination's sentence.
    if (failure)
        co_return exit(Result::failed(*failure));
    if (!released)
        co_return exit(Result::failed(
            QStringLiteral("ZEDI returned, but Quorvel’s window policy restoration could not be verified.")));
    // Asked anew for each sample; a presenter that quits during the verification makes it fail as
    // well.
    auto policyRestored = [scope, driver] {
        HandoffPolicyScope* current = scope();
        return current && current->normalPolicyRestored() && driver.isRunning();
    };
    const auto verification = co_await verifyAfterPolicyRelease(operations, timing, environment.sampleInterval,
                                                                std::move(policyRestored), token);
    if (verification)
        co_return exit(Result::failed(*verification));
    // What the audience sees is not what it saw before the show.
    if (state->fullScreenNotGivenBack)
        co_return exit(Result::failed(*state->fullScreenNotGivenBack));
    // Reached only when the coordination, the policy release, the verification and the full screen
    // all held.
    co_return exit(Result::completed());
}

} // namespace DisplayHandoff
