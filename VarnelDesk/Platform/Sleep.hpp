#pragma once

#include "Platform/Cancellation.hpp"
#include "Platform/Clock.hpp"

#include <qcoro/qcorotask.h>

enum class SleepResult { elapsed, cancelled };

// Sleeps on the platform clock until `deadline`, with no tolerance, or until `token` is cancelled, whichever comes
// first; a token cancelled before the call ends the sleep at once. Main thread only; the caller resumes on a later
// event-loop turn (never inline), except that a past deadline or a cancelled token return without suspending.
QCoro::Task<SleepResult> sleepUntil(Instant deadline, CancellationToken token = {});

QCoro::Task<SleepResult> sleepFor(std::chrono::nanoseconds duration, CancellationToken token = {});
