/*
 * Exercises the coroutine runtime on the Qt main thread: serial queues, sleeps, task handles,
 * completions and the bounded stream. Test bodies are plain functions, so runTask drives a
 * coroutine to its result, while drainMainThread lets resumptions that are already due take place.
 * Tests that create a FakeDesktop run on its virtual clock, and the HostSleep tests create none
 * and measure real time. A recurring pattern is to trigger something, assert that nothing has
 * changed yet, drain, and assert again, which pins down that waiters are resumed later and not
 * inside the triggering call. Named queues outlive a single lookup, so each test uses labels of
 * its own.
 */
#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include "Platform/Sleep.hpp"
#include "Runtime/BoundedStream.hpp"
#include "Runtime/Completion.hpp"
#include "Runtime/SerialQueue.hpp"
#include "Runtime/TaskHandle.hpp"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// ---- Serial queues ----

TEST(SerialQueue, NamedReturnsOneQueuePerLabel) {
    EXPECT_EQ(&SerialQueue::named("test.same"), &SerialQueue::named("test.same"));
    EXPECT_NE(&SerialQueue::named("test.same"), &SerialQueue::named("test.other"));
    EXPECT_EQ(SerialQueue::named("test.same").label(), "test.same");
}

TEST(SerialQueue, RunsJobsInOrderOnItsWorkerAndResumesOnMain) {
    auto& queue = SerialQueue::named("test.fifo");
    std::vector<int> order;
    std::atomic<bool> allOnWorker = true;
    const auto body = [&]() -> QCoro::Task<std::vector<bool>> {
        // All fifty jobs are handed over before the first await. Awaiting each one right after
        // run() would force the order from outside and prove nothing about the queue.
        std::vector<QCoro::Task<int>> jobs;
        for (int i = 0; i < 50; ++i) {
            jobs.push_back(queue.run([&, i] {
                if (!queue.isCurrent() || isMainThread())
                    allOnWorker = false;
                order.push_back(i); // only the worker writes
                return i;
            }));
        }
        std::vector<bool> resumedOnMain;
        for (auto& job : jobs) {
            co_await job;
            resumedOnMain.push_back(isMainThread());
        }
        co_return resumedOnMain;
    };
    // The body awaits every job before it returns, so the unsynchronised order vector is read here
    // only after the worker's last write.
    const auto resumedOnMain = runTask(body());
    EXPECT_TRUE(allOnWorker);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(std::count(resumedOnMain.begin(), resumedOnMain.end(), true), 50);
}

TEST(SerialQueue, CallerIsSuspendedNotBlockedAndResumedLater) {
    auto& queue = SerialQueue::named("test.suspend");
    bool resumed = false;
    const auto body = [&]() -> QCoro::Task<int> {
        const int value = co_await queue.run([] { return 7; });
        resumed = true;
        co_return value;
    };
    // A QCoro task starts running when it is called, so the job is already submitted here and the
    // body is suspended at its co_await.
    auto task = body();
    EXPECT_FALSE(resumed); // the job cannot have handed its result back inside the call
    EXPECT_EQ(runTask(std::move(task)), 7);
    EXPECT_TRUE(resumed);
}

TEST(SerialQueue, ExceptionReachesTheAwaiter) {
    auto& queue = SerialQueue::named("test.throw");
    const auto body = [&]() -> QCoro::Task<QString> {
        try {
            // The explicit int is needed because a lambda that only throws would deduce void.
            co_await queue.run([]() -> int { throw std::runtime_error("disk on fire"); });
        } catch (const std::runtime_error& error) {
            co_return QString::fromUtf8(error.what());
        }
        // Reached only if no exception arrived; the empty text then fails the comparison below.
        co_return QString();
    };
    EXPECT_EQ(runTask(body()), "disk on fire");
    // The worker survives and runs the next job.
    EXPECT_EQ(runTask(queue.run([] { return 1; })), 1);
}

TEST(SerialQueue, QtObjectsOnItsContextRunOnTheWorkerBetweenJobs) {
    auto& queue = SerialQueue::named("test.context");
    std::atomic<bool> onWorker = false;
    std::atomic<bool> fired = false;
    QTimer::singleShot(0, queue.context(), [&] {
        // Stored before fired, because the main thread reads onWorker as soon as it sees fired.
        onWorker = queue.isCurrent();
        fired = true;
    });
    ASSERT_TRUE(waitUntil([&] { return fired.load(); }));
    EXPECT_TRUE(onWorker);
    // isCurrent() is about the calling thread, which is the main thread here.
    EXPECT_FALSE(queue.isCurrent());
}

// ---- Sleeping on virtual time ----

TEST(FakeClockSleep, DayLongSleepCostsNoRealTime) {
    FakeDesktop desktop;
    const Instant start = desktop.clock().now();
    const auto realStart = std::chrono::steady_clock::now();
    EXPECT_EQ(runTask(sleepFor(24h)), SleepResult::elapsed);
    EXPECT_EQ(desktop.clock().now() - start, 24h);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 1s);
}

TEST(FakeClockSleep, SleepersWakeInInstantOrder) {
    FakeDesktop desktop;
    std::vector<int> woke;
    const auto sleeper = [&](std::chrono::milliseconds d, int id) -> QCoro::Task<> {
        co_await sleepFor(d);
        woke.push_back(id);
        // Id 1 wakes at 10 ms and sleeps until 10 + 15 = 25 ms, between id 2 at 20 and id 3 at 30.
        // This holds only if advance() stops at each wake-up: if the clock jumped straight to 40,
        // the second sleep would end at 55 and 10 would be missing from the list.
        if (id == 1) { // schedules a wake-up inside the span being advanced: still in order
            co_await sleepFor(15ms);
            woke.push_back(10);
        }
    };
    auto a = sleeper(30ms, 3);
    auto b = sleeper(10ms, 1);
    auto c = sleeper(20ms, 2);
    EXPECT_TRUE(woke.empty());
    desktop.clock().advance(40ms);
    EXPECT_EQ(woke, (std::vector<int>{1, 2, 10, 3}));
}

TEST(FakeClockSleep, CancellationEndsSleepAtOnce) {
    FakeDesktop desktop;
    CancellationToken token;
    std::optional<SleepResult> result;
    // The coroutine reaches its captures through this closure, so the closure must be a named
    // local that outlives the task.
    const auto sleeper = [&]() -> QCoro::Task<> { result = co_await sleepFor(1h, token); };
    auto task = sleeper();
    const Instant before = desktop.clock().now();
    token.cancel();
    EXPECT_FALSE(result); // resumed later, never inside cancel()
    drainMainThread();
    EXPECT_EQ(result, SleepResult::cancelled);
    EXPECT_EQ(desktop.clock().now(), before);
    // A cancelled sleep must also take its entry out of the clock, or a later advance would still
    // find it.
    EXPECT_EQ(desktop.clock().pendingWakeUps(), 0u);
}

TEST(FakeClockSleep, AQueueJobBlockedOnVirtualTimeLetsTimeMove) {
    FakeDesktop desktop;
    const Instant start = desktop.clock().now();
    const auto waited = [&]() -> QCoro::Task<SleepResult> {
        // The job blocks the worker thread itself instead of suspending a coroutine. The runner
        // must therefore tell a job that waits on virtual time from one that is still working, or
        // the two would wait for each other.
        co_return co_await SerialQueue::named("test.blocking").run([] { return blockingSleepFor(24h); });
    };
    EXPECT_EQ(runTask(waited()), SleepResult::elapsed);
    EXPECT_EQ(desktop.clock().now() - start, 24h);
}

TEST(HostSleep, CancellationEndsABlockingSleepOnAQueue) {
    CancellationToken token;
    const auto realStart = std::chrono::steady_clock::now();
    auto job = SerialQueue::named("test.blocking-host").run([token] { return blockingSleepFor(1h, token); });
    // Copies of a token share one state: cancelling this copy ends the sleep that holds another.
    // The timer needs the main event loop, which runs inside runTask below.
    QTimer::singleShot(20, [token] { token.cancel(); });
    EXPECT_EQ(runTask(std::move(job)), SleepResult::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 1s);
}

// ---- Tasks ----

TEST(TaskHandle, StartsOnTheNextTurn) {
    FakeDesktop desktop;
    bool ran = false;
    TaskHandle handle = TaskHandle::start([&](CancellationToken) -> QCoro::Task<> {
        ran = true;
        co_return;
    });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(handle.isFinished());
    // The handle is passed as a parameter because parameters are copied into the coroutine frame,
    // whereas a capture would live only in the temporary closure.
    runTask([](TaskHandle h) -> QCoro::Task<> { co_await h.finished(); }(handle));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(handle.isFinished());
}

TEST(TaskHandle, CancelEndsASleepingBodyWithoutMovingTime) {
    FakeDesktop desktop;
    std::optional<SleepResult> result;
    TaskHandle handle =
        TaskHandle::start([&](CancellationToken token) -> QCoro::Task<> { result = co_await sleepFor(1h, token); });
    drainMainThread(); // started and asleep
    EXPECT_FALSE(result);
    const Instant before = desktop.clock().now();
    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    // With automatic advancing on, the runner could move the clock through the hour by itself, and
    // the test could not show that cancelling alone ended the sleep.
    runTask([](TaskHandle h) -> QCoro::Task<> { co_await h.finished(); }(handle), {.autoAdvance = false});
    EXPECT_EQ(result, SleepResult::cancelled);
    EXPECT_EQ(desktop.clock().now(), before);
}

TEST(TaskHandle, KeepsTheBodysCapturesAliveAcrossSuspensions) {
    FakeDesktop desktop;
    QString seen;
    {
        auto text = std::make_shared<QString>(QStringLiteral("still here"));
        // The returned handle is dropped at once and the block's own pointer goes next, so the
        // running task alone must keep the closure and its text alive.
        TaskHandle::start([text, &seen](CancellationToken) -> QCoro::Task<> {
            co_await sleepFor(5s);
            seen = *text; // the closure would be gone by now if the handle did not own it
        });
    }
    // The body has not started yet, since start() waits for the next turn. advance() has to let it
    // begin before moving time: a sleep begun after the move would end at 10 s, and seen would
    // still be empty.
    desktop.clock().advance(5s);
    EXPECT_EQ(seen, "still here");
}

TEST(TaskHandle, AnEscapingExceptionEndsTheTask) {
    FakeDesktop desktop;
    TaskHandle handle = TaskHandle::start([](CancellationToken) -> QCoro::Task<> {
        // Suspending first makes the exception escape from a resumed body and not from its first
        // step.
        co_await yieldToEventLoop();
        throw std::runtime_error("boom");
    });
    runTask([](TaskHandle h) -> QCoro::Task<> { co_await h.finished(); }(handle));
    // Getting here already shows that finished() completes after a throw and does not pass the
    // exception on to its waiter.
    EXPECT_TRUE(handle.isFinished());
}

// ---- Completions ----

TEST(Completion, ResumesEveryWaiterLaterNeverInline) {
    Completion<int> completion;
    std::vector<int> got;
    const auto waiter = [&]() -> QCoro::Task<> { got.push_back(co_await completion); };
    auto first = waiter();
    auto second = waiter();
    EXPECT_TRUE(completion.complete(5));
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(completion.complete(6)); // only once
    drainMainThread();
    EXPECT_EQ(got, (std::vector<int>{5, 5}));
    // A waiter that comes after the completion gets the value at once.
    auto late = waiter();
    EXPECT_EQ(got.size(), 3u);
}

TEST(Completion, CompletedFromAnotherThread) {
    Completion<QString> completion;
    std::thread worker([completion] { completion.complete(QStringLiteral("from worker")); });
    // The worker may complete before or after this await begins, and both orders must deliver the
    // value.
    EXPECT_EQ(runTask([](Completion<QString> c) -> QCoro::Task<QString> { co_return co_await c; }(completion)),
              "from worker");
    worker.join();
}

// ---- Real timers ----

TEST(HostSleep, NeverWakesBeforeItsDeadline) {
    const Instant start = platform().clock().now();
    EXPECT_EQ(runTask(sleepFor(30ms)), SleepResult::elapsed);
    EXPECT_GE(platform().clock().now() - start, 30ms);
}

TEST(HostSleep, CancellationFromAnotherThreadEndsItAtOnce) {
    CancellationToken token;
    const auto realStart = std::chrono::steady_clock::now();
    std::thread canceller([token] {
        std::this_thread::sleep_for(20ms);
        token.cancel();
    });
    EXPECT_EQ(runTask(sleepFor(1h, token)), SleepResult::cancelled);
    // A failed EXPECT goes on to the join below. An ASSERT would return early and destroy a
    // joinable std::thread, which terminates the process.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 1s);
    canceller.join();
}

TEST(HostSleep, AlreadyCancelledTokenEndsItWithoutWaiting) {
    CancellationToken token;
    token.cancel();
    // The short timeout makes a sleep that ignores the earlier cancel fail with TaskTimedOut.
    EXPECT_EQ(runTask(sleepFor(1h, token), {.timeout = 200ms}), SleepResult::cancelled);
}

// ---- The task runner ----

TEST(RunTask, AHungTaskFailsInsteadOfHanging) {
    Completion<> late;
    EXPECT_THROW(runTask([](Completion<> c) -> QCoro::Task<> { co_await c; }(late), {.timeout = 50ms}), TaskTimedOut);
    // Finishing after the runner gave up is harmless.
    late.complete();
    drainMainThread();
}

TEST(RunTask, AutoAdvanceWaitsForQueueWorkFirst) {
    // A queue job that finishes in real time comes before a virtual timeout, as it would in real time.
    FakeDesktop desktop;
    const auto race = []() -> QCoro::Task<QString> {
        QString order;
        TaskHandle timeout = TaskHandle::start([&order](CancellationToken token) -> QCoro::Task<> {
            if (co_await sleepFor(2s, token) == SleepResult::elapsed)
                order += "timeout ";
        });
        // While this job spends 20 ms of real time, the main thread is idle and the 2 s virtual
        // sleep is pending. A runner that advanced whenever the main thread was idle would put
        // "timeout " first.
        co_await SerialQueue::named("test.race").run([] { std::this_thread::sleep_for(20ms); });
        order += "job ";
        // The queue is idle now, so the runner may advance the 2 s. The wait also keeps order
        // alive, as the timeout body writes to it by reference.
        co_await timeout.finished();
        co_return order;
    };
    EXPECT_EQ(runTask(race()), "job timeout ");
}

// ---- The bounded stream ----

// Every value up to the end of the stream, in order.
QCoro::Task<std::vector<int>> drain(BoundedStream<int>& stream) {
    std::vector<int> got;
    // The condition tests the optional and not the number, so a value of 0 does not end the loop.
    while (auto value = co_await stream.next())
        got.push_back(*value);
    co_return got;
}

TEST(BoundedStream, KeepsTheOldestAndCountsTheRest) {
    BoundedStream<int> stream(32);
    for (int i = 0; i < 100; ++i)
        stream.yield(i);
    stream.finish();
    // A yield after the end is not counted as dropped: nobody consumes during the loop, so 0 to 31
    // are kept and 32 to 99 make exactly 68.
    EXPECT_EQ(stream.yield(100), BoundedStream<int>::YieldResult::terminated);
    const auto got = runTask(drain(stream));
    ASSERT_EQ(got.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(got[i], i);
    EXPECT_EQ(stream.droppedCount(), 68u);
}

TEST(BoundedStream, ConcurrentProducersLoseNothingUncounted) {
    BoundedStream<int> stream(32);
    constexpr int producers = 8;
    constexpr int perProducer = 2000;
    std::atomic<int> enqueued = 0;
    std::atomic<int> dropped = 0;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                // The value carries its producer: 4001 / 2000 gives producer 2, which the order
                // check at the end relies on.
                switch (stream.yield(p * perProducer + i)) {
                case BoundedStream<int>::YieldResult::enqueued:
                    ++enqueued;
                    break;
                case BoundedStream<int>::YieldResult::dropped:
                    ++dropped;
                    break;
                // Cannot happen while finish() comes after the joins; if it did, the sum of the
                // two counters would fall short of 16000.
                case BoundedStream<int>::YieldResult::terminated:
                    break;
                }
            }
        });
    }
    // Joining on a separate thread leaves the main thread free to consume, and finish() after the
    // last join means no producer meets an ended stream.
    std::thread finisher([&] {
        for (auto& thread : threads)
            thread.join();
        stream.finish();
    });
    // The consumer takes values while the producers run.
    const auto got = runTask(drain(stream));
    finisher.join();
    EXPECT_EQ(enqueued + dropped, producers * perProducer);
    EXPECT_EQ(static_cast<int>(got.size()), enqueued.load());
    EXPECT_EQ(static_cast<int>(stream.droppedCount()), dropped.load());
    // Each producer's values arrive in the order it yielded them.
    std::vector<int> last(producers, -1);
    for (int value : got) {
        // Starting from -1 lets producer 0's first value, 0, pass the strict comparison.
        EXPECT_GT(value, last[value / perProducer]);
        last[value / perProducer] = value;
    }
}

// A producer's own news is offered, never dropped: a full stream counts nothing and calls back once a value has
// been taken, and only the newest callback is kept.
TEST(BoundedStream, AnOfferToAFullStreamCountsNothingAndCallsBackWhenThereIsRoom) {
    using Result = BoundedStream<int>::YieldResult;
    BoundedStream<int> stream(2);
    int first = 0;
    int second = 0;
    // An accepted offer keeps no callback, so first stays 0 even after this value is taken.
    EXPECT_EQ(stream.offer(1, [&] { ++first; }), Result::enqueued);
    stream.yield(2);
    EXPECT_EQ(stream.offer(3, [&] { ++first; }), Result::dropped);
    EXPECT_EQ(stream.offer(3, [&] { ++second; }), Result::dropped);
    EXPECT_EQ(stream.droppedCount(), 0u);
    EXPECT_EQ(first + second, 0);

    const auto takeOne = [&]() -> QCoro::Task<std::optional<int>> { co_return co_await stream.next(); };
    // Taking 1 makes room and fires the kept callback. The second offer of 3 replaced the one
    // before it, so only second rises.
    EXPECT_EQ(runTask(takeOne()), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(stream.offer(3, [&] { ++second; }), Result::enqueued);
    EXPECT_EQ(runTask(takeOne()), 2);
    EXPECT_EQ(second, 1); // called once only

    stream.finish();
    // A refused offer on an ended stream keeps no callback either, so draining the remaining 3
    // leaves second at 1.
    EXPECT_EQ(stream.offer(4, [&] { ++second; }), Result::terminated);
    EXPECT_EQ(runTask(drain(stream)), std::vector<int>{3});
    EXPECT_EQ(second, 1);
}

TEST(BoundedStream, FinishWakesAWaitingConsumer) {
    BoundedStream<int> stream(4);
    // The outer optional tells whether the consumer has resumed, the inner one whether it got a
    // value or the end of the stream.
    std::optional<std::optional<int>> got;
    const auto consumer = [&]() -> QCoro::Task<> { got = co_await stream.next(); };
    auto task = consumer();
    drainMainThread();
    EXPECT_FALSE(got);
    stream.finish();
    EXPECT_FALSE(got); // resumed later, not inside finish()
    drainMainThread();
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
}

// ---- The fake clock's wall time ----

TEST(FakeClockSleep, WallClockMovesWithVirtualTime) {
    FakeDesktop desktop;
    const QDateTime start = desktop.clock().wallNow();
    desktop.clock().advance(90min);
    EXPECT_EQ(start.secsTo(desktop.clock().wallNow()), 90 * 60);
    EXPECT_EQ(desktop.clock().wallNow().timeSpec(), Qt::UTC);
}

} // namespace
