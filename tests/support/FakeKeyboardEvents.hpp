#pragma once

#include "Platform/KeyboardEvents.hpp"

#include <QList>

#include <atomic>
#include <mutex>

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
class FakeKeyboardEvents final : public KeyboardEvents {
public:
    void setMayPostEvents(bool permitted) { m_permitted = permitted; }
    // Whether createKeyEvent() makes events (it does unless set).
    void setCanCreateEvents(bool possible) { m_canCreate = possible; }
    // Bits every event adds to the flags it is given, as a platform may.
    void setAddedFlags(quint64 flags) { m_addedFlags = flags; }

    QList<PostedKey> posted() const;

    bool mayPostEvents() override { return m_permitted; }
    std::unique_ptr<KeyEvent> createKeyEvent(quint16 key, bool keyDown) override;
    void postToProcess(const KeyEvent& event, pid_t pid) override;

private:
    std::atomic<bool> m_permitted{true};
    std::atomic<bool> m_canCreate{true};
    std::atomic<quint64> m_addedFlags{0};
    mutable std::mutex m_mutex;
    QList<PostedKey> m_posted;
};
