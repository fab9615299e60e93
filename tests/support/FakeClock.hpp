#pragma once

#include "Platform/Clock.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

// Virtual time for tests. Nothing moves until the test calls advance() (or runTask() advances it while the
// program is idle), so a 24-hour wait costs no real time. Due wake-ups fire in instant order (in scheduling order
// at equal instants), each posted to the event loop and run before the next one, so the order of events is
// exactly what it would be in real time.
class FakeClock final : public Clock {
public:
    // Starts an hour after boot (not at zero, so code that treats zero as "unset" shows up) on 2026-01-01 12:00 UTC.
    FakeClock();

    Instant now() const override;
    QDateTime wallNow() const override;
    TimerId schedule(Instant deadline, std::function<void()> wake) override;
    void cancel(TimerId id) override;
    // Blocks until virtual time reaches the deadline (or the token is cancelled).
    SleepResult blockingSleepUntil(Instant deadline, const CancellationToken& token) override;

    // Moves time forward by `duration`, firing every wake-up due on the way. Main thread.
    void advance(std::chrono::nanoseconds duration);
    // Moves time forward by `duration` and nothing else: no wake-up fires and no event runs, as when the main thread is
    // busy while time passes. Due wake-ups fire at the next advance. Main thread.
    void stall(std::chrono::nanoseconds duration);
    // Moves time to the earliest pending wake-up and fires it; false when none is pending. Main thread.
    bool advanceToNextDeadline();

    // The earliest pending wake-up or blocked sleep.
    std::optional<Instant> nextDeadline() const;
    std::size_t pendingWakeUps() const;
    // Queue jobs blocked in blockingSleepUntil() right now.
    std::size_t blockedSleepers() const;
    // Sets the wall clock; it then moves on with virtual time.
    void setWallNow(const QDateTime& wall);

private:
    void fireDue(Instant upTo);

    mutable std::mutex m_mutex;
    Instant m_now;
    QDateTime m_wallAtStart;
    Instant m_wallStart;
    TimerId m_nextId = 1;
    std::map<std::pair<Instant, TimerId>, std::function<void()>> m_pending;
    std::multiset<Instant> m_blocked;
    std::condition_variable m_timeMoved;
};
