#pragma once

#include "Handoff/DisplayHandoffTypes.hpp"
#include "Handoff/PresentationDriver.hpp"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The Keynote Start session: remembers that a Start opened a presentation whose end must hand the displays back
// to ZEDI, and what was captured of ZEDI at that Start. Main thread only.
class PresentationSession {
public:
    using Capture = std::function<QCoro::Task<void>(bool captureOutput, LogFunction log)>;
    using Clear = std::function<QCoro::Task<void>()>;

    // Empty operations take the defaults: DisplayHandoff::capture and forgetting what it captured.
    explicit PresentationSession(Capture capture = {}, Clear clear = {});
    PresentationSession(const PresentationSession&) = delete;
    PresentationSession& operator=(const PresentationSession&) = delete;
    virtual ~PresentationSession();

    // The bundle identifier of the presenter whose Start opened the current session; none when none is open.
    const std::optional<QString>& owner() const { return m_owner; }

    // Keynote Start with the session's bookkeeping; answers the error text for the cue, none on success.
    virtual QCoro::Task<std::optional<QString>> start(PresentationDriver driver, bool captureOutput,
                                                      bool switchPresentation, LogFunction log);
    // Closes an open session: clears the owner and the capture, then logs
    // "Display handoff · Invalidated presentation session · <reason>.". Does nothing with no session open.
    virtual QCoro::Task<void> finish(QString reason, LogFunction log);

protected:
    void setOwner(std::optional<QString> owner) { m_owner = std::move(owner); }

private:
    std::optional<QString> m_owner;
    Capture m_capture;
    Clear m_clear;
};
