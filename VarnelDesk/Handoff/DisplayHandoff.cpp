#include "Handoff/DisplayHandoff.hpp"

// Until the window-server handoff is built, the handoff refuses before acting, so the cue engine takes its
// Stop-first path, and the return to ZEDI reports itself unverified instead of pretending.
namespace DisplayHandoff {

QCoro::Task<Result> run(PresentationDriver, TransitionMask&, Configuration, LogFunction) {
    co_return Result::unavailable(QStringLiteral("The display handoff is not available in this build."));
}

QCoro::Task<bool> restore(bool, std::shared_ptr<TransitionTiming> timing, LogFunction log) {
    if (timing)
        timing->mark(QStringLiteral("ZEDI return unavailable"));
    if (log)
        log(QStringLiteral("Return to ZEDI · Bringing ZEDI back is not available in this build."));
    co_return false;
}

QCoro::Task<void> capture(bool, LogFunction) {
    co_return;
}

} // namespace DisplayHandoff
