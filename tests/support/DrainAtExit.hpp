#pragma once

#include <QCoreApplication>
#include <QThreadPool>

// Lets background work that a test left running (an application scan in the shared thread pool, say) end, and the
// coroutines waiting on it resume and finish, before the process exits; otherwise their frames count as leaks.
inline int drainAtExit(int result) {
    QThreadPool::globalInstance()->waitForDone(30000);
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return result;
}
