#include "Runtime/TaskHandle.hpp"

#include "Runtime/MainThread.hpp"

#include <QDebug>

namespace {
// The frame owns the state (and so the body) until the body has finished.
template <class State> QCoro::Task<> drive(std::shared_ptr<State> state) {
    try {
        co_await state->call(state->token);
    } catch (const std::exception& error) {
        qWarning().noquote() << "Task ended with an error:" << error.what();
    } catch (...) {
        qWarning().noquote() << "Task ended with an error.";
    }
    state->finished.complete();
}
} // namespace

void TaskHandle::schedule(std::shared_ptr<State> state) {
    postToMain([state = std::move(state)] { drive(state); });
}

void TaskHandle::cancel() const {
    if (m_state)
        m_state->token.cancel();
}

bool TaskHandle::isCancelled() const {
    return m_state && m_state->token.isCancelled();
}

bool TaskHandle::isFinished() const {
    return !m_state || m_state->finished.isComplete();
}

CancellationToken TaskHandle::token() const {
    return m_state ? m_state->token : CancellationToken();
}

Completion<> TaskHandle::finished() const {
    if (m_state)
        return m_state->finished;
    Completion<> done;
    done.complete();
    return done;
}
