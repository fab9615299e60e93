#include "Runtime/Notice.hpp"

#include <utility>
#include <vector>

Notice::Subscription::Subscription(Subscription&& other) noexcept
    : m_subscribers(std::move(other.m_subscribers)), m_id(std::exchange(other.m_id, 0)) {}

Notice::Subscription& Notice::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        m_subscribers = std::move(other.m_subscribers);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void Notice::Subscription::reset() {
    if (const auto subscribers = m_subscribers.lock())
        subscribers->callbacks.erase(m_id);
    m_subscribers.reset();
    m_id = 0;
}

Notice::Subscription Notice::subscribe(std::function<void()> callback) {
    const quint64 id = ++m_subscribers->next;
    m_subscribers->callbacks.emplace(id, std::move(callback));
    return Subscription(m_subscribers, id);
}

void Notice::post() const {
    // Callbacks may subscribe or unsubscribe while this runs, so walk a copy of the identifiers.
    const auto subscribers = m_subscribers;
    std::vector<quint64> ids;
    ids.reserve(subscribers->callbacks.size());
    for (const auto& [id, callback] : subscribers->callbacks)
        ids.push_back(id);
    for (const quint64 id : ids) {
        const auto found = subscribers->callbacks.find(id);
        if (found == subscribers->callbacks.end())
            continue;
        const auto callback = found->second;
        callback();
    }
}
