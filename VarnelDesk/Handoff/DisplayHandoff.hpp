#pragma once

#include "Handoff/DisplayHandoffTypes.hpp"
#include "Handoff/PresentationDriver.hpp"
#include "Handoff/TransitionMask.hpp"
#include "Handoff/TransitionTiming.hpp"

#include <QCoro/QCoroTask>

#include <memory>

namespace DisplayHandoff {

// The preferred Keynote Stop handoff, the Stop itself included. Main thread.
QCoro::Task<Result> run(PresentationDriver driver, TransitionMask& mask, Configuration configuration, LogFunction log);

// The Stop-first return: brings ZEDI back to the front (and its captured output window when asked); true when the
// return was verified. Main thread.
QCoro::Task<bool> restore(bool includeOutput, std::shared_ptr<TransitionTiming> timing, LogFunction log);

// The Keynote Start capture of ZEDI's process and, when asked, its fullscreen output window. Main thread.
QCoro::Task<void> capture(bool captureOutput, LogFunction log);

} // namespace DisplayHandoff
