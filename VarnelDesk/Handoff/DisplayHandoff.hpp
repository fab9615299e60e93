#pragma once

#include "Handoff/DisplayHandoffTypes.hpp"
#include "Handoff/PresentationDriver.hpp"
#include "Handoff/TransitionMask.hpp"
#include "Handoff/TransitionTiming.hpp"
#include "Platform/Cancellation.hpp"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace DisplayHandoff {

// The preferred Keynote Stop handoff, the Stop itself included. Main thread.
QCoro::Task<Result> run(PresentationDriver driver, TransitionMask& mask, Configuration configuration, LogFunction log);

// The Stop-first return: brings ZEDI back to the front (and its captured output window when asked); true when the
// return was verified. Main thread.
QCoro::Task<bool> restore(bool includeOutput, std::shared_ptr<TransitionTiming> timing, LogFunction log);

// What the Stop-first return drives: ZEDI's activation (none on success, else why not; its lines carry no prefix)
// and the restoration of its output window (the message for the log and whether the output was seen in front).
struct ReturnOperations {
    struct OutputResult {
        QString message;
        bool verified = false;
    };
    std::function<QCoro::Task<std::optional<QString>>(std::shared_ptr<TransitionTiming>, LogFunction)> activate;
    std::function<QCoro::Task<OutputResult>(std::shared_ptr<TransitionTiming>)> restoreOutput;

    // ZEDIForeground::activate and ZEDIOutputRestoration::restore.
    static ReturnOperations standard();
};
QCoro::Task<bool> restoreWith(bool includeOutput, std::shared_ptr<TransitionTiming> timing, LogFunction log,
                              ReturnOperations operations);

// The last check of the preferred handoff, after the activation policy came back: three complete samples in a row,
// `interval` apart, each also needing `policyRestored`. None when verified, else the failure sentence. Main thread.
QCoro::Task<std::optional<QString>> verifyAfterPolicyRelease(Operations operations,
                                                             std::shared_ptr<TransitionTiming> timing,
                                                             std::chrono::nanoseconds interval,
                                                             std::function<bool()> policyRestored,
                                                             CancellationToken token = {});

// The Keynote Start capture of ZEDI's process and, when asked, its fullscreen output window. Main thread.
QCoro::Task<void> capture(bool captureOutput, LogFunction log);

} // namespace DisplayHandoff
