#include "support/RunTask.hpp"

#include "support/FakeClock.hpp"

#include "Platform/Platform.hpp"
#include "Runtime/MainThread.hpp"
#include "Runtime/SerialQueue.hpp"
#include "ViewKit/PendingRefreshes.hpp"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

namespace {
void waitForEvents(std::chrono::milliseconds longest) {
    // A timer bounds the wait: processEvents(WaitForMoreEvents) alone could sleep for ever.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.start(longest);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
} // namespace

void drainMainThread() {
    // Bounded, so work that keeps posting itself (or a view that keeps refreshing) cannot hang the test here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int round = 0; round < 100'000 && std::chrono::steady_clock::now() < deadline; ++round) {
        if (pendingMainPosts() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        else if (PendingRefreshes::count() > 0)
            waitForEvents(std::chrono::milliseconds(5)); // a view's refresh waits for the next frame
        else
            break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool RunTaskDetail::step(std::chrono::steady_clock::time_point deadline, bool autoAdvance) {
    if (std::chrono::steady_clock::now() >= deadline)
        return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (pendingMainPosts() > 0)
        return true;
    auto* fakeClock = dynamic_cast<FakeClock*>(&platform().clock());
    // Idle: every queue job still in flight is asleep on virtual time.
    if (autoAdvance && fakeClock &&
        static_cast<std::size_t>(SerialQueue::jobsInFlight()) <= fakeClock->blockedSleepers() &&
        fakeClock->advanceToNextDeadline())
        return true;
    waitForEvents(std::chrono::milliseconds(2));
    return true;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!condition())
            waitForEvents(std::chrono::milliseconds(2));
    }
    return true;
}
