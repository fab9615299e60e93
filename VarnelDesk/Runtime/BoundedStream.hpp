#pragma once

#include "Runtime/MainThread.hpp"

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

// A bounded stream from producers on any thread to one consumer on the main thread. It keeps the oldest
// `capacity` values: a value that does not fit is dropped and counted. finish() ends it; the consumer still
// receives what was queued before.
//
//     producer:  if (stream.yield(event) == BoundedStream<Event>::YieldResult::dropped) ...
//     consumer:  while (auto event = co_await stream.next()) { ... }
template <class T> class BoundedStream {
public:
    enum class YieldResult { enqueued, dropped, terminated };

    explicit BoundedStream(std::size_t capacity) : m_capacity(capacity) {}
    BoundedStream(const BoundedStream&) = delete;
    BoundedStream& operator=(const BoundedStream&) = delete;

    YieldResult yield(T value) { return add(std::move(value), nullptr); }

    // Adds `value` only when there is room, and counts nothing when there is not: then `onRoom` is kept (replacing
    // an earlier one) and called once, on the consumer's thread, as soon as a value has been taken. For a producer
    // with news of its own to deliver (a count), not for values that would otherwise be dropped.
    YieldResult offer(T value, std::function<void()> onRoom) { return add(std::move(value), &onRoom); }

    void finish() {
        std::coroutine_handle<> consumer;
        std::function<void()> onRoom;
        {
            std::lock_guard lock(m_mutex);
            if (m_finished)
                return;
            m_finished = true;
            consumer = std::exchange(m_consumer, nullptr);
            onRoom = std::exchange(m_onRoom, {}); // released outside the lock
        }
        if (consumer)
            postToMain([consumer] { consumer.resume(); });
    }

    bool isFinished() const {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

    // Values dropped since the stream was made.
    std::uint64_t droppedCount() const {
        std::lock_guard lock(m_mutex);
        return m_dropped;
    }

    std::size_t capacity() const { return m_capacity; }

    class NextAwaiter {
    public:
        explicit NextAwaiter(BoundedStream& stream) : m_stream(stream) {}
        bool await_ready() const {
            std::lock_guard lock(m_stream.m_mutex);
            return !m_stream.m_values.empty() || m_stream.m_finished;
        }
        bool await_suspend(std::coroutine_handle<> consumer) {
            std::lock_guard lock(m_stream.m_mutex);
            if (!m_stream.m_values.empty() || m_stream.m_finished)
                return false;
            m_stream.m_consumer = consumer;
            return true;
        }
        std::optional<T> await_resume() {
            std::function<void()> onRoom;
            std::optional<T> value;
            {
                std::lock_guard lock(m_stream.m_mutex);
                if (m_stream.m_values.empty())
                    return std::nullopt;
                value.emplace(std::move(m_stream.m_values.front()));
                m_stream.m_values.pop_front();
                onRoom = std::exchange(m_stream.m_onRoom, {});
            }
            if (onRoom)
                onRoom();
            return value;
        }

    private:
        BoundedStream& m_stream;
    };

    // The next value, or nothing once the stream has finished and is empty. Main thread; one consumer at a time.
    NextAwaiter next() { return NextAwaiter(*this); }

private:
    // A full stream counts the value as dropped, or, given `onRoom`, keeps that instead.
    YieldResult add(T value, std::function<void()>* onRoom) {
        std::coroutine_handle<> consumer;
        {
            std::lock_guard lock(m_mutex);
            if (m_finished)
                return YieldResult::terminated;
            if (m_values.size() >= m_capacity) {
                if (onRoom)
                    m_onRoom = std::move(*onRoom);
                else
                    ++m_dropped;
                return YieldResult::dropped;
            }
            m_values.push_back(std::move(value));
            consumer = std::exchange(m_consumer, nullptr);
        }
        if (consumer)
            postToMain([consumer] { consumer.resume(); });
        return YieldResult::enqueued;
    }

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::deque<T> m_values;
    std::coroutine_handle<> m_consumer;
    std::function<void()> m_onRoom;
    std::uint64_t m_dropped = 0;
    bool m_finished = false;
};
