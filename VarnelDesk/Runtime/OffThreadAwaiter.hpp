#pragma once

#include "Runtime/MainThread.hpp"

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>

// Awaits `fn` run on another thread. `dispatch` is handed the job that runs `fn` and keeps its result or
// exception; the caller then resumes on the main thread on a later event-loop turn, after `onMain` (if any) has
// run there. `fn` must outlive the await; the caller's frame keeps it.
template <class F, class Dispatch> class OffThreadAwaiter {
public:
    using Result = std::invoke_result_t<F&>;

    OffThreadAwaiter(F& fn, Dispatch dispatch, void (*onMain)() = nullptr)
        : m_fn(fn), m_dispatch(std::move(dispatch)), m_onMain(onMain) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> caller) {
        m_dispatch([this, caller] {
            try {
                if constexpr (std::is_void_v<Result>)
                    m_fn();
                else
                    m_result.emplace(m_fn());
            } catch (...) {
                m_error = std::current_exception();
            }
            postToMain([onMain = m_onMain, caller] {
                if (onMain)
                    onMain();
                caller.resume();
            });
        });
    }

    Result await_resume() {
        if (m_error)
            std::rethrow_exception(m_error);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*m_result);
    }

private:
    struct Nothing {};
    F& m_fn;
    Dispatch m_dispatch;
    void (*m_onMain)();
    std::optional<std::conditional_t<std::is_void_v<Result>, Nothing, Result>> m_result;
    std::exception_ptr m_error;
};
