#pragma once

#include "Runtime/MainThread.hpp"

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

// A value that arrives once, from any thread, for main-thread coroutines that wait for it. Copies share one
// state. Waiters are resumed on later event-loop turns, never inline inside complete(), so code that completes
// entries while it walks a list is never re-entered.
//
//     Completion<QString> done;      ...      done.complete(text);      ...      QString text = co_await done;
template <class T = void> class Completion {
    struct Nothing {};
    using Stored = std::conditional_t<std::is_void_v<T>, Nothing, T>;

public:
    Completion() : m_state(std::make_shared<State>()) {}

    // Completes it; false (and nothing changes) when it was already complete.
    template <class... Value> bool complete(Value&&... value) const {
        std::vector<std::coroutine_handle<>> waiters;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->value)
                return false;
            m_state->value.emplace(std::forward<Value>(value)...);
            waiters.swap(m_state->waiters);
        }
        for (auto waiter : waiters)
            postToMain([waiter] { waiter.resume(); });
        return true;
    }

    bool isComplete() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->value.has_value();
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<typename Completion::State> state) : m_state(std::move(state)) {}
        bool await_ready() const {
            std::lock_guard lock(m_state->mutex);
            return m_state->value.has_value();
        }
        bool await_suspend(std::coroutine_handle<> waiter) {
            std::lock_guard lock(m_state->mutex);
            if (m_state->value)
                return false;
            m_state->waiters.push_back(waiter);
            return true;
        }
        T await_resume() const {
            if constexpr (!std::is_void_v<T>) {
                std::lock_guard lock(m_state->mutex);
                return *m_state->value;
            }
        }

    private:
        std::shared_ptr<typename Completion::State> m_state;
    };

    Awaiter operator co_await() const { return Awaiter(m_state); }

private:
    struct State {
        std::mutex mutex;
        std::optional<Stored> value;
        std::vector<std::coroutine_handle<>> waiters;
    };
    std::shared_ptr<State> m_state;
};
