#pragma once

#include "Runtime/OffThreadAwaiter.hpp"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <type_traits>

// A named serial work queue: one worker thread, created on first use and kept for the whole process, running
// its jobs one at a time in the order they were queued. Blocking work runs here while the main-thread caller is
// suspended, never blocked:
//
//     const auto text = co_await SerialQueue::named(QueueNames::actions).run([=] { return blockingCall(); });
class SerialQueue {
public:
    enum class Priority { interactive, background };

    // The queue with this label, created on first use (with `priority`, which later calls cannot change).
    // Any thread.
    static SerialQueue& named(const QString& label, Priority priority = Priority::interactive);

    QString label() const { return m_label; }
    // True on this queue's worker thread.
    bool isCurrent() const;

    // Runs `fn` on the worker and resumes the main-thread caller on a later event-loop turn with its result. An
    // exception thrown by `fn` is thrown again to the caller. `fn` is kept in the caller's frame until it has run.
    template <class F> QCoro::Task<std::invoke_result_t<F&>> run(F fn);

    // Queues a job without waiting for it; any thread. An exception it throws is logged and dropped.
    void post(std::function<void()> job);

    // An object that lives on the worker thread, which runs a Qt event loop between jobs: Qt objects made with it
    // as their parent (a QSocketNotifier watching a descriptor, say) deliver their signals on this queue, in turn
    // with its jobs.
    QObject* context() const;

    // Jobs queued on any queue whose results have not been handed back yet. Test helpers read it to know when
    // the program is idle.
    static int jobsInFlight();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

private:
    struct Worker;

    SerialQueue(QString label, Priority priority);
    ~SerialQueue();
    void enqueue(std::function<void()> job);
    static void beginJob();
    static void endJob();

    QString m_label;
    std::unique_ptr<Worker> m_worker;
};

template <class F> QCoro::Task<std::invoke_result_t<F&>> SerialQueue::run(F fn) {
    const auto dispatch = [this](auto job) {
        beginJob();
        enqueue(std::move(job));
    };
    OffThreadAwaiter awaiter(fn, dispatch, &endJob);
    co_return co_await awaiter;
}
