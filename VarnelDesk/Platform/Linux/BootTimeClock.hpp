#pragma once

#include "Platform/Clock.hpp"

#include <QHash>

class QObject;

// Instants from CLOCK_BOOTTIME. A wake-up is a timer of that same clock (a timerfd armed at its deadline to the
// nanosecond, watched by the main thread's event loop), so it comes at its instant and not at the millisecond after,
// and it counts the time the machine slept. Where no such timer can be made, a precise Qt timer stands in.
class BootTimeClock final : public Clock {
public:
    BootTimeClock() = default;
    ~BootTimeClock() override;

    Instant now() const override;
    QDateTime wallNow() const override;
    TimerId schedule(Instant deadline, std::function<void()> wake) override;
    void cancel(TimerId id) override;
    SleepResult blockingSleepUntil(Instant deadline, const CancellationToken& token) override;

private:
    struct Pending {
        Instant deadline;
        std::function<void()> wake;
        QObject* timer = nullptr; // a QSocketNotifier on the timerfd, else a QTimer
        int descriptor = -1;      // the timerfd
    };
    void arm(const Pending& pending);
    void fire(TimerId id);
    static void release(Pending& pending);

    TimerId m_nextId = 1;
    QHash<TimerId, Pending> m_pending;
};
