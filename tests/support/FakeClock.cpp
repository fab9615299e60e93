/*
 * Runs virtual time from two ordered collections under one mutex: timers that schedule() adds, and
 * deadlines of threads blocked in blockingSleepUntil(). advance() and advanceToNextDeadline() hand
 * both to fireDue(), which steps m_now from one due instant to the next. Timer callbacks go
 * through the main thread's queue, while blocked threads are woken through m_timeMoved.
 */
#include "support/FakeClock.hpp"

#include "support/RunTask.hpp"

#include "Runtime/MainThread.hpp"

#include <atomic>

using namespace std::chrono;

FakeClock::FakeClock()
    : m_now(Instant(hours(1))), m_wallAtStart(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)), m_wallStart(m_now) {
}

Instant FakeClock::now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

QDateTime FakeClock::wallNow() const {
    std::lock_guard lock(m_mutex);
    // Wall time is an anchor plus the virtual time since it was set: 90 minutes after construction
    // it reads 13:30.
    return m_wallAtStart.addMSecs(duration_cast<milliseconds>(m_now - m_wallStart).count());
}

void FakeClock::setWallNow(const QDateTime& wall) {
    std::lock_guard lock(m_mutex);
    m_wallAtStart = wall.toUTC();
    m_wallStart = m_now;
}

Clock::TimerId FakeClock::schedule(Instant deadline, std::function<void()> wake) {
    std::lock_guard lock(m_mutex);
    const TimerId id = m_nextId++;
    // A deadline already past is stored too and waits for the next fireDue().
    m_pending.emplace(std::pair(deadline, id), std::move(wake));
    return id;
}

void FakeClock::cancel(TimerId id) {
    std::lock_guard lock(m_mutex);
    // The map is ordered by deadline, so an id has to be searched for; one that has already fired
    // is not found and nothing happens.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->first.second == id) {
            m_pending.erase(it);
            return;
        }
    }
}

std::optional<Instant> FakeClock::nextDeadline() const {
    std::lock_guard lock(m_mutex);
    std::optional<Instant> next;
    if (!m_pending.empty())
        next = m_pending.begin()->first.first;
    if (!m_blocked.empty() && (!next || *m_blocked.begin() < *next))
        next = *m_blocked.begin();
    return next;
}

std::size_t FakeClock::blockedSleepers() const {
    std::lock_guard lock(m_mutex);
    return m_blocked.size();
}

SleepResult FakeClock::blockingSleepUntil(Instant deadline, const CancellationToken& token) {
    std::atomic<bool> cancelled = false;
    // Registered before m_mutex is taken, because the callback locks it too. Without that empty
    // lock, a cancellation between the waiter's check and its wait would notify nobody.
    const auto registration = token.onCancel([&] {
        cancelled = true;
        { std::lock_guard lock(m_mutex); } // the waiter is either before its check or waiting
        m_timeMoved.notify_all();
    });
    std::unique_lock lock(m_mutex);
    const auto entry = m_blocked.insert(deadline);
    m_timeMoved.wait(lock, [&] { return cancelled || m_now >= deadline; });
    m_blocked.erase(entry);
    m_timeMoved.notify_all(); // advance() waits for sleepers to leave
    return cancelled ? SleepResult::cancelled : SleepResult::elapsed;
}

std::size_t FakeClock::pendingWakeUps() const {
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

void FakeClock::fireDue(Instant upTo) {
    for (;;) {
        std::function<void()> wake;
        {
            std::unique_lock lock(m_mutex);
            const bool timerDue = !m_pending.empty() && m_pending.begin()->first.first <= upTo;
            const bool sleeperDue = !m_blocked.empty() && *m_blocked.begin() <= upTo;
            if (!timerDue && !sleeperDue)
                break;
            // At equal instants blocked sleepers go before timers.
            if (sleeperDue && (!timerDue || *m_blocked.begin() <= m_pending.begin()->first.first)) {
                // Wake the blocked jobs due at this instant and give them a moment to leave before time moves on.
                const Instant instant = *m_blocked.begin();
                // A deadline can lie behind m_now, for example after stall(); max keeps time from
                // running backwards.
                m_now = std::max(m_now, instant);
                m_timeMoved.notify_all();
                m_timeMoved.wait_for(lock, std::chrono::seconds(1),
                                     [&] { return m_blocked.empty() || *m_blocked.begin() > instant; });
                continue;
            }
            auto first = m_pending.begin();
            m_now = std::max(m_now, first->first.first);
            // Taken out under the lock but run outside it, since the callback may call now() or
            // schedule(), which lock m_mutex again. With upTo 10 s ahead, a timer at 3 s that
            // schedules another 4 s later sees that one fire at 7 s.
            wake = std::move(first->second);
            m_pending.erase(first);
        }
        // Posted, like a real timer's wake-up, and run before time moves on: whatever it schedules in the
        // remaining span fires in order too.
        postToMain(std::move(wake));
        drainMainThread();
    }
}

void FakeClock::advance(nanoseconds duration) {
    // Work already queued runs first, so its timers count from the present time and can fall
    // within this span.
    drainMainThread();
    const Instant target = now() + duration;
    fireDue(target);
    {
        std::lock_guard lock(m_mutex);
        m_now = std::max(m_now, target);
    }
    m_timeMoved.notify_all();
    drainMainThread();
}

void FakeClock::stall(nanoseconds duration) {
    {
        // Timers stay pending, but a blocked sleeper whose deadline is now reached returns.
        std::lock_guard lock(m_mutex);
        m_now += duration;
    }
    m_timeMoved.notify_all();
}

bool FakeClock::advanceToNextDeadline() {
    const auto next = nextDeadline();
    if (!next)
        return false;
    fireDue(*next);
    drainMainThread();
    return true;
}
