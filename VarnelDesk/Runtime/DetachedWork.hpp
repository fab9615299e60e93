#pragma once

#include "Runtime/OffThreadAwaiter.hpp"

#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <memory>
#include <type_traits>

namespace DetachedWorkDetail {

template <class F> QCoro::Task<std::invoke_result_t<F&>> run(std::shared_ptr<F> fn) {
    const auto dispatch = [](auto job) { QThreadPool::globalInstance()->start(std::move(job)); };
    OffThreadAwaiter awaiter(*fn, dispatch);
    co_return co_await awaiter;
}

template <class T> QCoro::Task<T> ready(T value) {
    co_return value;
}

} // namespace DetachedWorkDetail

// Runs blocking work that belongs to no serial queue (a directory scan, a file read) on the shared thread pool,
// while the main-thread caller is suspended; the caller resumes on a later event-loop turn with the result, or
// with the exception the work threw. Work that has started always runs to its end.
template <class F> QCoro::Task<std::invoke_result_t<F&>> inBackground(F fn) {
    // Not a coroutine itself: g++ 12 can destroy a closure passed by value to a coroutine twice.
    return DetachedWorkDetail::run(std::make_shared<F>(std::move(fn)));
}

// inBackground() where the work waits on something (so on some platforms only), else `fn` at once on the calling
// thread.
template <class F> QCoro::Task<std::invoke_result_t<F&>> inBackgroundIf(bool waits, F fn) {
    if (waits)
        return inBackground(std::move(fn));
    return DetachedWorkDetail::ready(fn());
}
