#pragma once

#include "Platform/Clock.hpp"

#include <QHash>

class QTimer;

// Instants from CLOCK_BOOTTIME; wake-ups on precise Qt timers.
class HostClock final : public Clock {
public:
    HostClock() = default;
    ~HostClock() override;

    Instant now() const override;
    QDateTime wallNow() const override;
    TimerId schedule(Instant deadline, std::function<void()> wake) override;
    void cancel(TimerId id) override;
    SleepResult blockingSleepUntil(Instant deadline, const CancellationToken& token) override;

private:
    struct Pending {
        Instant deadline;
        std::function<void()> wake;
        QTimer* timer = nullptr;
    };
    void arm(const Pending& pending);
    void fire(TimerId id);

    TimerId m_nextId = 1;
    QHash<TimerId, Pending> m_pending;
};
