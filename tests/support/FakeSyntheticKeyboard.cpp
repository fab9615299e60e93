#include "support/FakeSyntheticKeyboard.hpp"

namespace {

class FakeKeyEvent final : public KeyEvent {
public:
    FakeKeyEvent(quint16 key, bool keyDown, quint64 addedFlags) : key(key), keyDown(keyDown), added(addedFlags) {}
    void setFlags(quint64 flags) override { value = flags | added; }
    quint64 flags() const override { return value; }

    const quint16 key;
    const bool keyDown;
    const quint64 added;
    quint64 value = 0;
};

} // namespace

QList<PostedKey> FakeSyntheticKeyboard::posted() const {
    std::lock_guard lock(m_mutex);
    return m_posted;
}

std::unique_ptr<KeyEvent> FakeSyntheticKeyboard::createKeyEvent(quint16 key, bool keyDown) {
    if (!m_canCreate)
        return nullptr;
    return std::make_unique<FakeKeyEvent>(key, keyDown, m_addedFlags);
}

void FakeSyntheticKeyboard::sendToProcess(const KeyEvent& event, pid_t pid) {
    const auto& fake = static_cast<const FakeKeyEvent&>(event);
    std::lock_guard lock(m_mutex);
    m_posted.append({pid, fake.key, fake.keyDown, fake.flags()});
}
