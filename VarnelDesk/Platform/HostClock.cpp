#include "Platform/HostClock.hpp"

#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <time.h>

using namespace std::chrono;

namespace {
// Qt's timers run on the monotonic clock, which stops while the machine sleeps. Long waits wake up at least this
// often to compare against the continuous clock, so a sleep of the machine delays them by no more than this.
constexpr milliseconds longestTimerStep = 10s;
} // namespace

HostClock::~HostClock() {
    for (const auto& pending : std::as_const(m_pending))
        delete pending.timer;
}

Instant HostClock::now() const {
    timespec spec{};
    clock_gettime(CLOCK_BOOTTIME, &spec);
    return Instant(seconds(spec.tv_sec) + nanoseconds(spec.tv_nsec));
}

QDateTime HostClock::wallNow() const {
    return QDateTime::currentDateTimeUtc();
}

Clock::TimerId HostClock::schedule(Instant deadline, std::function<void()> wake) {
    const TimerId id = m_nextId++;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id] { fire(id); });
    const auto& pending = *m_pending.insert(id, Pending{deadline, std::move(wake), timer});
    // Even a deadline that has passed fires from the event loop, never inside this call.
    arm(pending);
    return id;
}

void HostClock::arm(const Pending& pending) {
    const auto left = ceil<milliseconds>(pending.deadline - now()); // rounded up: never early
    pending.timer->start(std::clamp(left, milliseconds::zero(), longestTimerStep));
}

void HostClock::fire(TimerId id) {
    const auto found = m_pending.constFind(id);
    if (found == m_pending.cend())
        return;
    if (now() < found->deadline) {
        arm(*found);
        return;
    }
    Pending pending = m_pending.take(id);
    pending.timer->deleteLater();
    pending.wake();
}

void HostClock::cancel(TimerId id) {
    const auto found = m_pending.find(id);
    if (found == m_pending.end())
        return;
    found->timer->stop();
    found->timer->deleteLater();
    m_pending.erase(found);
}

SleepResult HostClock::blockingSleepUntil(Instant deadline, const CancellationToken& token) {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
    // Declared after what it touches, so it is unregistered (and any running callback has returned) first.
    const auto registration = token.onCancel([&] {
        {
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
    });
    std::unique_lock lock(mutex);
    while (!cancelled) {
        const auto left = deadline - now();
        if (left <= nanoseconds::zero())
            return SleepResult::elapsed;
        // The condition variable waits on the monotonic clock: wake now and then to check the continuous one.
        wake.wait_for(lock, std::min<nanoseconds>(left, longestTimerStep));
    }
    return SleepResult::cancelled;
}
