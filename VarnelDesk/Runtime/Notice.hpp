#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

// One notification of the platform with any number of subscribers, all on the main thread. A subscriber is removed
// when its Subscription goes, which may happen from inside a callback, and a Subscription may outlive its Notice.
class Notice {
    struct Subscribers {
        std::map<quint64, std::function<void()>> callbacks;
        quint64 next = 0;
    };

public:
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription() { reset(); }

        void reset();

    private:
        friend class Notice;
        Subscription(std::weak_ptr<Subscribers> subscribers, quint64 id)
            : m_subscribers(std::move(subscribers)), m_id(id) {}

        std::weak_ptr<Subscribers> m_subscribers;
        quint64 m_id = 0;
    };

    [[nodiscard]] Subscription subscribe(std::function<void()> callback);
    // Calls every subscriber, in the order they subscribed; one removed meanwhile is not called.
    void post() const;

private:
    std::shared_ptr<Subscribers> m_subscribers = std::make_shared<Subscribers>();
};
