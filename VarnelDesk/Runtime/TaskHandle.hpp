#pragma once

#include "Runtime/Cancellation.hpp"
#include "Runtime/Completion.hpp"

#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>

// A main-thread task that starts on the next event-loop turn, not inside the call that starts it, so the caller
// can store the handle (or register the work) first. The body receives the task's cancellation token and checks
// it after each suspension; cancel() only sets the token. The body is kept alive until it has finished, so a
// lambda's captures stay valid across its suspensions.
//
//     m_worker = TaskHandle::start([this](CancellationToken token) -> QCoro::Task<> { ... co_return; });
class TaskHandle {
public:
    // An empty handle: not running, already finished.
    TaskHandle() = default;

    // `body` is called as body(CancellationToken) and returns QCoro::Task<>. An exception it lets escape ends the
    // task and is logged.
    template <class Body> static TaskHandle start(Body body);

    bool isValid() const { return m_state != nullptr; }
    void cancel() const;
    bool isCancelled() const;
    bool isFinished() const;
    CancellationToken token() const;

    // Completes when the body has returned (at once for an empty handle); waiters resume on a later turn.
    Completion<> finished() const;

private:
    struct State {
        virtual ~State() = default;
        virtual QCoro::Task<> call(CancellationToken token) = 0;
        CancellationToken token;
        Completion<> finished;
    };
    template <class Body> struct StateFor final : State {
        explicit StateFor(Body&& b) : body(std::move(b)) {}
        QCoro::Task<> call(CancellationToken t) override { return body(std::move(t)); }
        Body body;
    };
    static void schedule(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

template <class Body> TaskHandle TaskHandle::start(Body body) {
    TaskHandle handle;
    handle.m_state = std::make_shared<StateFor<Body>>(std::move(body));
    schedule(handle.m_state);
    return handle;
}
