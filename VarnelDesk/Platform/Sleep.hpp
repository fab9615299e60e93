#pragma once

#include "Platform/Clock.hpp"
#include "Runtime/Cancellation.hpp"

#include <qcoro/qcorotask.h>

// Sleeps on the platform clock until `deadline`, with no tolerance, or until `token` is cancelled, whichever comes
// first; a token cancelled before the call ends the sleep at once. Main thread only; the caller resumes on a later
// event-loop turn (never inline), except that a past deadline or a cancelled token return without suspending.
QCoro::Task<SleepResult> sleepUntil(Instant deadline, CancellationToken token = {});

QCoro::Task<SleepResult> sleepFor(std::chrono::nanoseconds duration, CancellationToken token = {});

// Blocks a serial queue's job for `duration` on the platform clock, or until `token` is cancelled. Never on the main
// thread.
SleepResult blockingSleepFor(std::chrono::nanoseconds duration, const CancellationToken& token = {});
