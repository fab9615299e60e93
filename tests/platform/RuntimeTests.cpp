#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include "Platform/BoundedStream.hpp"
#include "Platform/Completion.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Sleep.hpp"
#include "Platform/TaskHandle.hpp"

#include <QThread>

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
    auto task = body();
    EXPECT_FALSE(resumed); // the job cannot have handed its result back inside the call
    EXPECT_EQ(runTask(std::move(task)), 7);
    EXPECT_TRUE(resumed);
}

TEST(SerialQueue, ExceptionReachesTheAwaiter) {
    auto& queue = SerialQueue::named("test.throw");
    const auto body = [&]() -> QCoro::Task<QString> {
        try {
            co_await queue.run([]() -> int { throw std::runtime_error("disk on fire"); });
        } catch (const std::runtime_error& error) {
            co_return QString::fromUtf8(error.what());
        }
        co_return QString();
    };
    EXPECT_EQ(runTask(body()), "disk on fire");
    // The worker survives and runs the next job.
    EXPECT_EQ(runTask(queue.run([] { return 1; })), 1);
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
    const auto sleeper = [&]() -> QCoro::Task<> { result = co_await sleepFor(1h, token); };
    auto task = sleeper();
    const Instant before = desktop.clock().now();
    token.cancel();
    EXPECT_FALSE(result); // resumed later, never inside cancel()
    drainMainThread();
    EXPECT_EQ(result, SleepResult::cancelled);
    EXPECT_EQ(desktop.clock().now(), before);
    EXPECT_EQ(desktop.clock().pendingWakeUps(), 0u);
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
    runTask([](TaskHandle h) -> QCoro::Task<> { co_await h.finished(); }(handle));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(handle.isFinished());
}

} // namespace
