#include "Platform/Linux/BootTimeClock.hpp"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

using namespace std::chrono;

namespace {
// Qt's timers run on the monotonic clock, which stops while the machine sleeps. Long waits on them wake up at least
// this often to compare against the continuous clock, so a sleep of the machine delays them by no more than this.
constexpr milliseconds longestTimerStep = 10s;

// A timer of CLOCK_BOOTTIME that turns readable at `deadline`; -1 when none can be made.
int boottimeTimer(Instant deadline) {
    const int descriptor = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor < 0)
        return -1;
    const auto since = deadline.time_since_epoch();
    itimerspec spec{};
    // A deadline at or before the clock's start would disarm the timer: one nanosecond in fires at once.
    const auto at = std::max<nanoseconds>(since, 1ns);
    spec.it_value.tv_sec = duration_cast<seconds>(at).count();
    spec.it_value.tv_nsec = (at - duration_cast<seconds>(at)).count();
    if (timerfd_settime(descriptor, TFD_TIMER_ABSTIME, &spec, nullptr) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

BootTimeClock::~BootTimeClock() {
    for (auto& pending : m_pending)
        release(pending);
}

void BootTimeClock::release(Pending& pending) {
    delete pending.timer;
    pending.timer = nullptr;
    if (pending.descriptor >= 0)
        close(pending.descriptor);
    pending.descriptor = -1;
}

Instant BootTimeClock::now() const {
    timespec spec{};
    clock_gettime(CLOCK_BOOTTIME, &spec);
    return Instant(seconds(spec.tv_sec) + nanoseconds(spec.tv_nsec));
}

QDateTime BootTimeClock::wallNow() const {
    return QDateTime::currentDateTimeUtc();
}

Clock::TimerId BootTimeClock::schedule(Instant deadline, std::function<void()> wake) {
    const TimerId id = m_nextId++;
    Pending pending{deadline, std::move(wake), nullptr, boottimeTimer(deadline)};
    // Even a deadline that has passed fires from the event loop, never inside this call.
    if (pending.descriptor >= 0) {
        auto* notifier = new QSocketNotifier(pending.descriptor, QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, id] { fire(id); });
        pending.timer = notifier;
    } else {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id] { fire(id); });
        pending.timer = timer;
    }
    arm(*m_pending.insert(id, std::move(pending)));
    return id;
}

void BootTimeClock::arm(const Pending& pending) {
    auto* timer = qobject_cast<QTimer*>(pending.timer);
    if (!timer)
        return;                                                     // the timerfd is armed at its deadline already
    const auto left = ceil<milliseconds>(pending.deadline - now()); // rounded up: never early
    timer->start(std::clamp(left, milliseconds::zero(), longestTimerStep));
}

void BootTimeClock::fire(TimerId id) {
    const auto found = m_pending.find(id);
    if (found == m_pending.end())
        return;
    if (now() < found->deadline) {
        arm(*found);
        return;
    }
    Pending pending = std::move(*found);
    m_pending.erase(found);
    // Not deleted here: the notifier or timer is still delivering the signal that called this.
    if (auto* notifier = qobject_cast<QSocketNotifier*>(pending.timer))
        notifier->setEnabled(false);
    pending.timer->deleteLater();
    pending.timer = nullptr;
    release(pending);
    pending.wake();
}

void BootTimeClock::cancel(TimerId id) {
    const auto found = m_pending.find(id);
    if (found == m_pending.end())
        return;
    if (auto* notifier = qobject_cast<QSocketNotifier*>(found->timer))
        notifier->setEnabled(false);
    else if (auto* timer = qobject_cast<QTimer*>(found->timer))
        timer->stop();
    found->timer->deleteLater();
    found->timer = nullptr;
    release(*found);
    m_pending.erase(found);
}

SleepResult BootTimeClock::blockingSleepUntil(Instant deadline, const CancellationToken& token) {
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
