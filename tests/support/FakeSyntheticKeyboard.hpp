#pragma once

#include "Platform/SyntheticKeyboard.hpp"

#include <QList>

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

// One posted key event as the fake recorded it.
struct PostedKey {
    pid_t pid = 0;
    quint16 key = 0;
    bool keyDown = false;
    quint64 flags = 0;

    bool operator==(const PostedKey&) const = default;
};

// Event posting that the test controls (permitted unless set): events can be made or not, the platform may add
// flag bits of its own, and every posted event is recorded. Any thread.
class FakeSyntheticKeyboard final : public SyntheticKeyboard {
public:
    void setMayPostEvents(bool permitted) { m_permitted = permitted; }
    // The next ask is refused with this reason and the ones after answer as set, as a compositor's keyboard that
    // connects at the following ask.
    void refuseNextAsk(QString reason) {
        std::lock_guard lock(m_mutex);
        m_nextRefusal = std::move(reason);
    }
    // Whether createKeyEvent() makes events (it does unless set).
    void setCanCreateEvents(bool possible) { m_canCreate = possible; }
    // Bits every event adds to the flags it is given, as a platform may.
    void setAddedFlags(quint64 flags) { m_addedFlags = flags; }

    QList<PostedKey> posted() const;

    // A desktop that asks the user first: whether it can ask now, what it needs, and why keys cannot go meanwhile.
    // Main thread; tells the change as a platform does.
    void setAccess(bool canRequest, std::optional<QString> needs, QString reason = {}) {
        m_canRequest = canRequest;
        m_needs = std::move(needs);
        m_reason = std::move(reason);
        accessChanged().post();
    }
    // How the user's consent stands on such a desktop (none unless set); setAccess() tells the change.
    void setConsent(KeyboardConsent consent) { m_consent = consent; }
    int accessRequests() const { return m_accessRequests; }
    // The layout the keys are read with (none unless set); main thread, told as a platform tells a switch.
    void setLayout(std::optional<KeyboardLayout> layout) {
        {
            std::lock_guard lock(m_mutex);
            m_layout = std::move(layout);
        }
        layoutChanged().post();
    }
    std::optional<KeyboardLayout> layout() override {
        std::lock_guard lock(m_mutex);
        return m_layout;
    }

    std::optional<QString> unavailableReason() override {
        {
            std::lock_guard lock(m_mutex);
            if (auto refusal = std::exchange(m_nextRefusal, std::nullopt))
                return refusal;
        }
        if (m_permitted)
            return std::nullopt;
        return m_reason.isEmpty() ? noKeyboardReason() : m_reason;
    }
    bool canRequestAccess() override { return m_canRequest; }
    void requestAccess() override { ++m_accessRequests; }
    std::optional<QString> accessNeeds() override { return m_needs; }
    KeyboardConsent consent() override { return m_consent; }
    std::unique_ptr<KeyEvent> createKeyEvent(quint16 key, bool keyDown) override;
    void sendToProcess(const KeyEvent& event, pid_t pid) override;

private:
    std::atomic<bool> m_permitted{true};
    std::atomic<bool> m_canCreate{true};
    std::atomic<quint64> m_addedFlags{0};
    bool m_canRequest = false;
    std::optional<QString> m_needs;
    QString m_reason;
    KeyboardConsent m_consent = KeyboardConsent::none;
    int m_accessRequests = 0;
    mutable std::mutex m_mutex;
    QList<PostedKey> m_posted;
    std::optional<KeyboardLayout> m_layout;
    std::optional<QString> m_nextRefusal;
};
