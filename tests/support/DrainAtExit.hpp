#pragma once

#include "Runtime/SerialQueue.hpp"
#include "support/RunTask.hpp"

#include <QCoreApplication>
#include <QThreadPool>

#include <chrono>

// Lets background work that a test left running (an application scan in the shared thread pool, a probe on a serial
// queue) end, and the coroutines waiting on it resume and finish, before the process exits: otherwise their frames
// count as leaks, and a job still running while the application object and Qt's globals are destroyed may touch
// freed memory.
inline int drainAtExit(int result) {
    QThreadPool::globalInstance()->waitForDone(30000);
    waitUntil([] { return SerialQueue::jobsInFlight() == 0; }, std::chrono::seconds(30));
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return result;
}
