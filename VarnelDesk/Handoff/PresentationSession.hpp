#pragma once

#include "Handoff/DisplayHandoffTypes.hpp"
#include "Handoff/PresentationDriver.hpp"
#include "Runtime/Cancellation.hpp"
#include "Runtime/TaskHandle.hpp"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The Keynote Start session: remembers that a Start opened a presentation whose end must hand the displays back
// to ZEDI, and what was captured of ZEDI at that Start. Main thread only. Owned through a shared_ptr: its expiry
// holds it weakly and does nothing once it is gone.
class PresentationSession : public std::enable_shared_from_this<PresentationSession> {
public:
    using Capture = std::function<QCoro::Task<void>(bool captureOutput, LogFunction log)>;
    using Clear = std::function<QCoro::Task<void>()>;

    // How long a session stays open without a Stop, on the continuous clock.
    static constexpr std::chrono::hours expiryInterval{24};

    // Empty operations take the defaults: DisplayHandoff::capture and forgetting what it captured.
    explicit PresentationSession(Capture capture = {}, Clear clear = {});
    PresentationSession(const PresentationSession&) = delete;
    PresentationSession& operator=(const PresentationSession&) = delete;
    // Leaves a pending expiry to find the session gone.
    virtual ~PresentationSession();

    // The bundle identifier of the presenter whose Start opened the current session; none when none is open.
    const std::optional<QString>& owner() const { return m_owner; }
    // Whether an expiry is armed and has not fired or been cancelled.
    bool hasPendingExpiry() const { return m_expiry.isValid() && !m_expiry.isFinished() && !m_expiry.isCancelled(); }

    // Keynote Start with the session's bookkeeping; answers the error text for the cue, none on success.
    virtual QCoro::Task<std::optional<QString>> start(PresentationDriver driver, bool captureOutput,
                                                      bool switchPresentation, LogFunction log);
    // The same for a caller that can cancel it: a cancelled token refuses the Start before anything changes.
    QCoro::Task<std::optional<QString>> start(PresentationDriver driver, bool captureOutput, bool switchPresentation,
                                              LogFunction log, CancellationToken token);
    // Closes an open session: clears the owner and the capture, then logs
    // "Display handoff · Invalidated presentation session · <reason>.". Does nothing with no session open.
    virtual QCoro::Task<void> finish(QString reason, LogFunction log);

protected:
    void setOwner(std::optional<QString> owner) { m_owner = std::move(owner); }

private:
    void armExpiry(LogFunction log);

    std::optional<QString> m_owner;
    TaskHandle m_expiry;
    Capture m_capture;
    Clear m_clear;
};
