/*
 * Surrounds a presenter's Start with the bookkeeping for what was captured of ZEDI. start() reads
 * playback first, then either keeps the open session or closes it and captures afresh, runs the
 * driver's Start and arms the expiry. m_owner marks a session as open: it is set before the
 * capture is awaited and reset before the capture is cleared. finish() ends a session, whether
 * called by start(), by the expiry or from outside.
 */
#include "Handoff/PresentationSession.hpp"

#include "Handoff/DisplayHandoff.hpp"
#include "Handoff/ZEDIForeground.hpp"
#include "Handoff/ZEDIOutputRestoration.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Sleep.hpp"

namespace {

using DisplayHandoff::Playback;

const QString prefix = QStringLiteral("Display handoff · ");

void write(const LogFunction& log, const QString& line) {
    if (log)
        log(prefix + line);
}

// Forgets what the Start captured of ZEDI.
QCoro::Task<void> forgetCapture() {
    ZEDIForeground::clearRememberedZEDI();
    co_await ZEDIOutputRestoration::clear();
}

// A presenter that could not be asked says why in the words its other cues use; the capture is named only when a
// session holds one.
QString unverifiedPlayback(const PresentationDriver& driver, bool sessionOpen) {
    const QString preserved = QStringLiteral("Existing handoff capture was preserved.");
    const QString unasked = driver.playbackFailure ? driver.playbackFailure() : QString();
    // Also covers a driver that has no playbackFailure at all.
    if (unasked.isEmpty())
        return QStringLiteral("Playback state could not be verified. ") + preserved;
    return sessionOpen ? unasked + QLatin1Char(' ') + preserved : unasked;
}

// Two decimals: 1234 ms becomes "1.23 seconds".
QString seconds(std::chrono::nanoseconds elapsed) {
    return QString::number(std::chrono::duration<double>(elapsed).count(), 'f', 2) + QStringLiteral(" seconds");
}

} // namespace

PresentationSession::PresentationSession(Capture capture, Clear clear)
    : m_capture(capture ? std::move(capture) : Capture(&DisplayHandoff::capture)),
      m_clear(clear ? std::move(clear) : Clear(&forgetCapture)) {}

PresentationSession::~PresentationSession() = default;

QCoro::Task<std::optional<QString>> PresentationSession::start(PresentationDriver driver, bool captureOutput,
                                                               bool switchPresentation, LogFunction log) {
    co_return co_await start(std::move(driver), captureOutput, switchPresentation, std::move(log), CancellationToken());
}

QCoro::Task<std::optional<QString>> PresentationSession::start(PresentationDriver driver, bool captureOutput,
                                                               bool switchPresentation, LogFunction log,
                                                               CancellationToken token) {
    const Playback playback = co_await driver.playback();
    // Counts as success for the cue: nothing is captured or started, and a pending expiry keeps
    // its original time.
    if (playback == Playback::playing && !switchPresentation) {
        write(log, QStringLiteral("Start ignored because playback is active. Existing capture preserved."));
        co_return std::nullopt;
    }
    if (playback == Playback::unknown)
        co_return unverifiedPlayback(driver, m_owner.has_value());
    if (token.isCancelled())
        co_return QStringLiteral("Presentation Start cancelled.");

    bool stoppedBeforeStart = false;
    // The capture is reused only while the presenter that owns it is still playing. If it has
    // stopped, the open session is over, so the other branch drops its capture and takes a new
    // one.
    if (playback == Playback::playing && m_owner == driver.bundleIdentifier) {
        write(log, QStringLiteral("Switching Impress presentations with the existing capture."));
    } else {
        co_await finish(QStringLiteral("new presentation"), log);
        // Must follow finish(), which resets the owner. Setting it before the capture lets a
        // finish() during that wait find the session.
        m_owner = driver.bundleIdentifier;
        write(log, QStringLiteral("Created presentation session for %1.").arg(driver.bundleIdentifier));
        const auto capture = m_capture;
        co_await capture(captureOutput, log);
        stoppedBeforeStart = playback == Playback::stopped;
    }

    if (driver.prepareStart)
        driver.prepareStart(log);
    // Taken after prepareStart, so the logged time covers the driver's Start alone.
    const Instant before = platform().clock().now();
    const auto error = co_await driver.start();
    if (switchPresentation) {
        write(log, QStringLiteral("Specific Impress Start · %1 · %2.")
                       .arg(error ? QStringLiteral("start failed") : QStringLiteral("verified playback"),
                            seconds(platform().clock().now() - before)));
    }

    if (error) {
        const QString preserved =
            QStringLiteral("Start failed and playback may be active. Existing capture preserved for Stop.");
        // The capture is dropped only if playback was stopped both before and after the failed
        // Start. A playing or unknown answer keeps it, because a later Stop may still need it.
        if (stoppedBeforeStart) {
            const Playback after = co_await driver.playback();
            if (after == Playback::stopped) {
                co_await finish(QStringLiteral("failed Start with playback stopped"), log);
                co_return error;
            }
        }
        write(log, preserved);
    }

    // Also reached after a failed Start that kept its capture, so that session expires too.
    armExpiry(log);
    co_return error;
}

void PresentationSession::armExpiry(LogFunction log) {
    // Each Start that gets this far replaces the earlier timer, so the 24 hours count from the
    // latest one.
    m_expiry.cancel();
    std::weak_ptr<PresentationSession> weak = weak_from_this();
    m_expiry = TaskHandle::start([weak, log = std::move(log)](CancellationToken token) -> QCoro::Task<> {
        co_await sleepFor(expiryInterval, token);
        // A sleep cut short by cancellation also resumes here, and must not close the session
        // early.
        if (token.isCancelled())
            co_return;
        if (const auto session = weak.lock())
            co_await session->finish(QStringLiteral("24-hour recovery limit reached"), log);
    });
}

QCoro::Task<void> PresentationSession::finish(QString reason, LogFunction log) {
    if (!m_owner)
        co_return;
    // Cleared before the wait, so a finish that runs meanwhile finds no session.
    m_owner.reset();
    m_expiry.cancel();
    m_expiry = TaskHandle();
    // A local copy, like the reason and the log, so nothing after the wait touches a member of the
    // session.
    const auto clear = m_clear;
    co_await clear();
    write(log, QStringLiteral("Invalidated presentation session · ") + reason + QLatin1Char('.'));
}
