#include "Runtime/MainThread.hpp"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {
std::atomic<int> pendingPosts{0};
} // namespace

bool isMainThread() {
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void postToMain(std::function<void()> fn) {
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    pendingPosts.fetch_add(1, std::memory_order_relaxed);
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn)] {
            pendingPosts.fetch_sub(1, std::memory_order_relaxed);
            fn();
        },
        Qt::QueuedConnection);
}

int pendingMainPosts() {
    return pendingPosts.load(std::memory_order_relaxed);
}
