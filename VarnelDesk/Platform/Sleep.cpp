#include "Platform/Sleep.hpp"

#include "Platform/Platform.hpp"
#include "Runtime/MainThread.hpp"

#include <memory>

namespace {

// Shared between the timer and the cancellation callback, which may outlive the awaiter by a posted turn.
struct SleepState {
    Clock* clock = nullptr; // the clock it was scheduled on, even if a test has replaced the platform since
    std::coroutine_handle<> waiter;
    SleepResult result = SleepResult::elapsed;
    bool done = false;
    Clock::TimerId timer = 0;
    CancellationToken::Registration registration;

    void finish(SleepResult outcome) {
        if (done)
            return;
        done = true;
        result = outcome;
        if (outcome == SleepResult::cancelled)
            clock->cancel(timer);
        waiter.resume();
    }
};

class SleepAwaiter {
public:
    SleepAwaiter(Instant deadline, CancellationToken token) : m_deadline(deadline), m_token(std::move(token)) {}

    bool await_ready() const { return m_token.isCancelled() || platform().clock().now() >= m_deadline; }

    void await_suspend(std::coroutine_handle<> waiter) {
        Q_ASSERT_X(isMainThread(), "sleepUntil", "sleeps run on the main thread");
        m_state = std::make_shared<SleepState>();
        m_state->clock = &platform().clock();
        m_state->waiter = waiter;
        std::weak_ptr<SleepState> weak = m_state;
        m_state->timer = m_state->clock->schedule(m_deadline, [weak] {
            if (auto state = weak.lock())
                state->finish(SleepResult::elapsed);
        });
        // The token may fire on any thread: hop to the main thread before touching the state.
        m_state->registration = m_token.onCancel([weak] {
            postToMain([weak] {
                if (auto state = weak.lock())
                    state->finish(SleepResult::cancelled);
            });
        });
    }

    SleepResult await_resume() {
        if (!m_state)
            return m_token.isCancelled() ? SleepResult::cancelled : SleepResult::elapsed;
        m_state->registration.reset();
        return m_state->result;
    }

private:
    Instant m_deadline;
    CancellationToken m_token;
    std::shared_ptr<SleepState> m_state;
};

} // namespace

QCoro::Task<SleepResult> sleepUntil(Instant deadline, CancellationToken token) {
    co_return co_await SleepAwaiter(deadline, std::move(token));
}

namespace {
Instant after(std::chrono::nanoseconds duration) {
    const Instant now = platform().clock().now();
    // Saturate: "sleep for ever" must not wrap round into the past.
    return duration >= Instant::max() - now ? Instant::max() : now + duration;
}
} // namespace

QCoro::Task<SleepResult> sleepFor(std::chrono::nanoseconds duration, CancellationToken token) {
    return sleepUntil(after(duration), std::move(token));
}

SleepResult blockingSleepFor(std::chrono::nanoseconds duration, const CancellationToken& token) {
    Q_ASSERT_X(!isMainThread(), "blockingSleepFor", "the main thread never blocks");
    return platform().clock().blockingSleepUntil(after(duration), token);
}
