#pragma once

#include "Platform/MainThread.hpp"

#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace DetachedWorkDetail {

template <class F> class Awaiter {
public:
    using Result = std::invoke_result_t<F&>;

    explicit Awaiter(F& fn) : m_fn(fn) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) {
        QThreadPool::globalInstance()->start([this, caller] {
            try {
                if constexpr (std::is_void_v<Result>)
                    m_fn();
                else
                    m_result.emplace(m_fn());
            } catch (...) {
                m_error = std::current_exception();
            }
            postToMain([caller] { caller.resume(); });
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
    std::optional<std::conditional_t<std::is_void_v<Result>, Nothing, Result>> m_result;
    std::exception_ptr m_error;
};

template <class F> QCoro::Task<std::invoke_result_t<F&>> run(std::shared_ptr<F> fn) {
    Awaiter<F> awaiter(*fn);
    co_return co_await awaiter;
}

} // namespace DetachedWorkDetail

// Runs blocking work that belongs to no serial queue (a directory scan, a file read) on the shared thread pool,
// while the main-thread caller is suspended; the caller resumes on a later event-loop turn with the result, or
// with the exception the work threw. Work that has started always runs to its end.
template <class F> QCoro::Task<std::invoke_result_t<F&>> inBackground(F fn) {
    // Not a coroutine itself: g++ 12 can destroy a closure passed by value to a coroutine twice.
    return DetachedWorkDetail::run(std::make_shared<F>(std::move(fn)));
}
