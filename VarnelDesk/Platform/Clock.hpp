#pragma once

#include "Runtime/Cancellation.hpp"

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <functional>

// The continuous clock: it keeps counting while the machine sleeps (CLOCK_BOOTTIME on the host), so instants
// compared across long waits (a 24-hour expiry, a deadline) stay right. It has no now() of its own on purpose:
// read instants through the Clock service, which a test replaces with virtual time.
struct ContinuousClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ContinuousClock, duration>;
    static constexpr bool is_steady = true;
};

using Instant = ContinuousClock::time_point;

enum class SleepResult { elapsed, cancelled };

// Time service. now() and wallNow() may be called from any thread; schedule() and cancel() on the main thread only.
// Main-thread code sleeps with sleepFor()/sleepUntil() (Platform/Sleep.hpp), which are built on schedule(); a job
// on a serial queue that must wait in place uses blockingSleepUntil().
class Clock {
public:
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;

    virtual Instant now() const = 0;
    // The wall clock in UTC, for texts that show the time of day.
    virtual QDateTime wallNow() const = 0;

    // Calls `wake` on the main thread from the event loop (never inline) once now() has reached `deadline`,
    // with no tolerance. Returns an id for cancel(); ids are never 0.
    virtual TimerId schedule(Instant deadline, std::function<void()> wake) = 0;
    // Forgets a scheduled wake-up that has not fired yet; unknown or fired ids are ignored.
    virtual void cancel(TimerId id) = 0;

    // Blocks the calling thread until now() has reached `deadline` or `token` is cancelled. Never on the main
    // thread: it is for jobs on serial queues.
    virtual SleepResult blockingSleepUntil(Instant deadline, const CancellationToken& token) = 0;
};
