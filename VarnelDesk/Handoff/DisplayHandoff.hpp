#pragma once

#include "Handoff/DisplayHandoffTypes.hpp"
#include "Handoff/HandoffPolicyScope.hpp"
#include "Handoff/PresentationDriver.hpp"
#include "Handoff/TransitionMask.hpp"
#include "Handoff/TransitionTiming.hpp"
#include "Handoff/ZEDIOutputRestoration.hpp"
#include "Runtime/Cancellation.hpp"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace DisplayHandoff {

// The preferred Keynote Stop handoff, the Stop itself included. Main thread.
QCoro::Task<Result> run(PresentationDriver driver, TransitionMask& mask, Configuration configuration, LogFunction log);

// Whether ZEDI's captured output is the top window of the audience display, and where this program's mask stands.
using OutputVisibility = ZEDIOutputRestoration::Visibility;

// What the preferred handoff probes and drives besides the presenter and ZEDI's activation: the output
// restoration's window-server and Accessibility work (on its serial queue) and the launch delegate's policy scope.
struct HandoffEnvironment {
    std::function<QCoro::Task<std::optional<QString>>(qint32 pid)> prerequisiteFailure;
    std::function<QCoro::Task<std::optional<quint32>>()> audienceDisplay;
    std::function<QCoro::Task<OutputVisibility>(std::optional<quint32> excludingMask)> windowVisibility;
    std::function<QCoro::Task<bool>(qint32 pid, bool raise)> controlWindow;
    std::function<QCoro::Task<bool>(std::shared_ptr<TransitionTiming>)> selectOutput;
    // After the Stop: the full screen the show took from ZEDI's windows given back; empty: not asked.
    std::function<QCoro::Task<std::optional<ZEDIOutputRestoration::Restoration>>()> giveBackFullScreen;
    std::function<HandoffPolicyScope*()> scope = &HandoffPolicyScope::running;
    // How long one handoff may hold the accessory policy.
    std::chrono::nanoseconds policyDeadline = std::chrono::seconds(10);
    std::chrono::nanoseconds sampleInterval = std::chrono::milliseconds(50);

    static HandoffEnvironment standard();
};

// run() with its environment given; `token` is the calling task's cancellation.
QCoro::Task<Result> runWith(PresentationDriver driver, TransitionMask& mask, Configuration configuration,
                            LogFunction log, HandoffEnvironment environment, CancellationToken token = {});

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
    // Gives back the full screen the show took from ZEDI's windows; none when it took none. Empty: not asked.
    std::function<QCoro::Task<std::optional<OutputResult>>()> giveBackFullScreen;

    // ZEDIForeground::activate, ZEDIOutputRestoration::restore and ZEDIOutputRestoration::giveBackFullScreen.
    static ReturnOperations standard();
};
QCoro::Task<bool> restoreWith(bool includeOutput, std::shared_ptr<TransitionTiming> timing, LogFunction log,
                              ReturnOperations operations);

// The Stop gate and recovery of the preferred handoff: sends the presentation Stop (at most once) only while the
// presentation plays and ZEDI is frontmost with its exact captured output visible, then brings ZEDI's complete
// state back. None when ZEDI was verified after the Stop, else the failure sentence for the user. `markPhase` is told
// of each mask phase entered; cancelling `token` ends the loops at their next test. Main thread.
QCoro::Task<std::optional<QString>> coordinate(Operations operations, int settleMilliseconds,
                                               std::shared_ptr<TransitionTiming> timing,
                                               std::chrono::nanoseconds sampleInterval,
                                               std::function<void(TransitionMaskPhase)> markPhase,
                                               CancellationToken token = {});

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
