#include "Handoff/DisplayHandoff.hpp"

// Until the window-server handoff is built, the handoff refuses before acting, so the cue engine takes its
// Stop-first path.
namespace DisplayHandoff {

QCoro::Task<Result> run(PresentationDriver, TransitionMask&, Configuration, LogFunction) {
    co_return Result::unavailable(QStringLiteral("The display handoff is not available in this build."));
}

} // namespace DisplayHandoff
