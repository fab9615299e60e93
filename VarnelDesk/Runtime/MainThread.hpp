#pragma once

#include <coroutine>
#include <functional>

// The main (Qt application) thread is where the model, the pages and every coroutine resume.

bool isMainThread();

// Runs `fn` on the main thread from a later turn of its event loop; callable from any thread. Dropped when
// there is no application object (at shutdown).
void postToMain(std::function<void()> fn);

// Posts that postToMain() has made and the main thread has not run yet. Test helpers read it to know when the
// program is idle.
int pendingMainPosts();

// co_await yieldToEventLoop(): lets other main-thread work run before the coroutine goes on.
struct YieldToEventLoop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        postToMain([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};
inline YieldToEventLoop yieldToEventLoop() {
    return {};
}
