#pragma once

#include <functional>
#include <memory>
#include <stop_token>

// A shared cancellation flag. Copies share one state; cancel() and isCancelled() are safe from any thread.
// Long-running work checks the token after each suspension; sleeps end early when it fires.
class CancellationToken {
public:
    // A fresh token, not cancelled.
    CancellationToken() = default;

    void cancel() const { m_source.request_stop(); }
    bool isCancelled() const { return m_source.stop_requested(); }

    class Registration;
    // Calls `callback` once when the token is cancelled: at once (inline) when it already is, otherwise on the
    // thread that calls cancel(). Destroying the registration unregisters it and, if the callback is running on
    // another thread, waits for it to return. Keep callbacks short: post real work elsewhere.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

    bool operator==(const CancellationToken& other) const = default;

private:
    std::stop_source m_source;
};

class CancellationToken::Registration {
public:
    Registration() = default;
    Registration(Registration&&) noexcept = default;
    Registration& operator=(Registration&&) noexcept = default;
    void reset() { m_callback.reset(); }

private:
    friend class CancellationToken;
    std::unique_ptr<std::stop_callback<std::function<void()>>> m_callback;
};

inline CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const {
    Registration registration;
    registration.m_callback =
        std::make_unique<std::stop_callback<std::function<void()>>>(m_source.get_token(), std::move(callback));
    return registration;
}
