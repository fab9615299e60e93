#pragma once

#include <deque>
#include <utility>

// A scripted answer: the queue's next one, or `fallback` once it is empty.
template <class T> T takeFront(std::deque<T>& queue, T fallback) {
    if (queue.empty())
        return fallback;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}
