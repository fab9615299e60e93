// The routines that close a return to ZEDI: the Stop-first return, the verification after the preferred handoff
// has given the activation policy back, and the Keynote Start capture that both later rely on.
#include "Handoff/DisplayHandoff.hpp"

#include "Handoff/ZEDIForeground.hpp"
#include "Handoff/ZEDIOutputRestoration.hpp"
#include "Platform/Sleep.hpp"

namespace DisplayHandoff {

namespace {

const QString returnPrefix = QStringLiteral("Return to ZEDI · ");
const QString outputPrefix = QStringLiteral("ZEDI output · ");

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The result is a callable even when the given log is empty, so a receiver's own test for an empty
// log passes; the check is made here on each line instead.
LogFunction prefixed(const QString& prefix, LogFunction log) {
    return [prefix, log = std::move(log)](const QString& line) {
        if (log)
            log(prefix + line);
    };
}

// The trace is optional in the return routines; without one the label is dropped.
void markFinal(const std::shared_ptr<TransitionTiming>& timing, const QString& label) {
    if (timing)
        timing->markFinal(label);
}

QCoro::Task<std::optional<QString>> activateZEDI(std::shared_ptr<TransitionTiming> timing, LogFunction log) {
    co_return co_await ZEDIForeground::activate(std::move(timing), std::move(log));
}

// Reduces the restoration's result to the message and the verified flag, which are all that the
// return uses.
QCoro::Task<ReturnOperations::OutputResult> restoreOutputWindow(std::shared_ptr<TransitionTiming> timing) {
    const auto restoration = co_await ZEDIOutputRestoration::restore(std::move(timing));
    co_return ReturnOperations::OutputResult{restoration.message, restoration.verified};
}

QCoro::Task<std::optional<ReturnOperations::OutputResult>> giveBackTakenFullScreen() {
    const auto given = co_await ZEDIOutputRestoration::giveBackFullScreen();
    // None means there was no full screen to give back, which must stay distinct from an attempt
    // that could not be verified.
    if (!given)
        co_return std::nullopt;
    co_return ReturnOperations::OutputResult{given->message, given->verified};
}

} // namespace

ReturnOperations ReturnOperations::standard() {
    // The order must follow the member order of ReturnOperations: activation, output, full screen.
    return {&activateZEDI, &restoreOutputWindow, &giveBackTakenFullScreen};
}

QCoro::Task<bool> restore(bool includeOutput, std::shared_ptr<TransitionTiming> timing, LogFunction log) {
    co_return co_await restoreWith(includeOutput, std::move(timing), std::move(log), ReturnOperations::standard());
}

// True needs the activation, the output if it was asked for, and the full screen. With no output
// asked for, a successful activation and a full screen that was not verified, the answer is true
// && false, so false.
QCoro::Task<bool> restoreWith(bool includeOutput, std::shared_ptr<TransitionTiming> timing, LogFunction log,
                              ReturnOperations operations) {
    // Refers to this coroutine's own log, which must therefore not be moved from while lines are
    // still to be written; the prefixed log below takes a copy.
    const auto write = [&log](const QString& line) {
        if (log)
            log(line);
    };
    // First, whatever comes forward after: the show is over and the audience sees the output window again.
    bool fullScreenKept = true;
    // Neither an unset operation nor an empty answer counts against the return; only an attempt
    // without verification clears the flag.
    if (operations.giveBackFullScreen) {
        const auto given = co_await operations.giveBackFullScreen();
        if (given) {
            write(outputPrefix + given->message);
            fullScreenKept = given->verified;
        }
    }
    bool result = false;
    auto activationLog = prefixed(returnPrefix, log);
    const auto failure = co_await operations.activate(timing, std::move(activationLog));
    // An empty failure means ZEDI came to the front. Only then is the output window touched;
    // otherwise the result stays false and the log says why the output was skipped.
    if (!failure) {
        write(QStringLiteral("Returned to SOLOstudio."));
        if (includeOutput) {
            write(outputPrefix + QStringLiteral("Foreground handoff confirmed. Starting output restoration."));
            const auto output = co_await operations.restoreOutput(timing);
            write(outputPrefix + output.message);
            result = output.verified;
        } else {
            result = true;
        }
    } else {
        write(returnPrefix + *failure);
        if (includeOutput)
            write(outputPrefix +
                  QStringLiteral("Restoration skipped because the foreground handoff did not complete."));
    }
    if (timing)
        timing->mark(QStringLiteral("Return and optional output restoration completed"));
    co_return result&& fullScreenKept;
}

// A single incomplete sample ends the check at once, without a retry. With an interval of 50 ms,
// samples begun at about 0, 50 and 100 ms must all be complete, plus the time each one takes.
QCoro::Task<std::optional<QString>> verifyAfterPolicyRelease(Operations operations,
                                                             std::shared_ptr<TransitionTiming> timing,
                                                             std::chrono::nanoseconds interval,
                                                             std::function<bool()> policyRestored,
                                                             CancellationToken token) {
    constexpr int samplesInARow = 3;
    int count = 0;
    for (;;) {
        if (token.isCancelled())
            co_return QStringLiteral("The post-restoration verification was cancelled.");
        // The control window is asked for explicitly, since a snapshot without it reports it as
        // not visible and would fail the test below.
        const Snapshot sample = co_await operations.snapshot(true);
        // The policy is asked after the snapshot has returned, so its answer is not older than the
        // sample it is combined with.
        const bool complete =
            policyRestored() && sample.zediForeground && sample.controlVisible && sample.outputVisible;
        if (!complete) {
            markFinal(timing, QStringLiteral("After policy restoration · foreground ") +
                                  operations.foregroundDescription() + QStringLiteral(" · control visible=") +
                                  flag(sample.controlVisible) + QStringLiteral(" · exact output visible=") +
                                  flag(sample.outputVisible));
            co_return QStringLiteral(
                "ZEDI was verified before policy restoration but could not be verified on both displays afterward.");
        }
        // The count needs no reset, because an incomplete sample has already returned. The third
        // success returns before the sleep, so only two intervals are waited.
        if (++count == samplesInARow) {
            markFinal(timing,
                      QStringLiteral(
                          "After policy restoration · ZEDI foreground, control and exact output remained verified"));
            co_return std::nullopt;
        }
        // An interrupted sleep is not an error: the next turn reads the cancellation.
        co_await sleepFor(interval, token);
    }
}

QCoro::Task<void> capture(bool captureOutput, LogFunction log) {
    // The log is copied into the prefixed one, because it is used again for the output message at
    // the end.
    const auto pid = ZEDIForeground::preparePresentationStart(prefixed(returnPrefix, log));
    // Done even when the output capture is not asked for, as the return gives full screen back
    // regardless of its own output option.
    if (pid)
        co_await ZEDIOutputRestoration::rememberFullScreen(*pid);
    if (!captureOutput)
        co_return;
    // On the output-restoration queue; the main thread waits without blocking.
    const QString message = co_await ZEDIOutputRestoration::capture(pid);
    if (log)
        log(outputPrefix + message);
}

} // namespace DisplayHandoff
