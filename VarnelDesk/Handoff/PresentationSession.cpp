#include "Handoff/PresentationSession.hpp"

#include "Handoff/DisplayHandoff.hpp"

namespace {

QCoro::Task<void> forgetNothing() {
    co_return;
}

} // namespace

PresentationSession::PresentationSession(Capture capture, Clear clear)
    : m_capture(capture ? std::move(capture) : Capture(&DisplayHandoff::capture)),
      m_clear(clear ? std::move(clear) : Clear(&forgetNothing)) {}

PresentationSession::~PresentationSession() = default;

// Until the ZEDI capture is built no session is opened: the Start only shows Keynote again and starts it, so a
// later Stop always sends its command.
QCoro::Task<std::optional<QString>> PresentationSession::start(PresentationDriver driver, bool, bool, LogFunction log) {
    if (driver.prepareStart)
        driver.prepareStart(log);
    if (!driver.start)
        co_return QStringLiteral("Keynote Start is not available in this build.");
    co_return co_await driver.start();
}

QCoro::Task<void> PresentationSession::finish(QString reason, LogFunction log) {
    if (!m_owner)
        co_return;
    m_owner.reset();
    const auto clear = m_clear;
    co_await clear();
    if (log)
        log(QStringLiteral("Display handoff · Invalidated presentation session · ") + reason + QLatin1Char('.'));
}
