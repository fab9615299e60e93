#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

struct RunOptions {
    // Real time the task may take before the test fails.
    std::chrono::milliseconds timeout{10'000};
    // With a FakeClock installed: when nothing else is pending (no posted main-thread work, no queue job in
    // flight), move virtual time to the next wake-up instead of waiting.
    bool autoAdvance = true;
};

// Thrown by runTask() when the task has not finished in time; GoogleTest reports it as the test's failure.
class TaskTimedOut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace RunTaskDetail {
bool step(std::chrono::steady_clock::time_point deadline, bool autoAdvance); // false once the deadline has passed
template <class T> struct Slot {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
};
template <class T> QCoro::Task<> await(QCoro::Task<T> task, std::shared_ptr<Slot<T>> slot) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            slot->value.emplace(co_await std::move(task));
    } catch (...) {
        slot->error = std::current_exception();
    }
    slot->done = true;
}
} // namespace RunTaskDetail

// Runs the event loop until `task` has finished and returns its result (or throws its exception). Throws
// TaskTimedOut when it takes longer than options.timeout of real time, so a hung task fails the test instead of
// hanging the run.
template <class T> T runTask(QCoro::Task<T> task, RunOptions options = {}) {
    auto slot = std::make_shared<RunTaskDetail::Slot<T>>();
    RunTaskDetail::await(std::move(task), slot);
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    while (!slot->done) {
        if (!RunTaskDetail::step(deadline, options.autoAdvance))
            throw TaskTimedOut("The task did not finish within " + std::to_string(options.timeout.count()) + " ms.");
    }
    if (slot->error)
        std::rethrow_exception(slot->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*slot->value);
}

// Runs posted main-thread work until none is left (work that posts more work included).
void drainMainThread();

// Runs the event loop until `condition` holds, for at most `timeout` of real time; answers the condition.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));
