#include "Platform/Gui/GuiKeyboard.hpp"

#include "Platform/Keys/KeyCodeTable.hpp"

#include <algorithm>

namespace {

class GuiKeyEvent final : public KeyEvent {
public:
    GuiKeyEvent(quint8 keycode, bool down) : keycode(keycode), down(down) {}

    // Only the four modifiers and AltGr exist here.
    void setFlags(quint64 flags) override { m_flags = flags & (KeyCodeTable::modifierMask | KeyCodeTable::level3Flag); }
    quint64 flags() const override { return m_flags; }

    const quint8 keycode;
    const bool down;

private:
    quint64 m_flags = 0;
};

} // namespace

GuiKeyboard::GuiKeyboard(std::unique_ptr<KeyInjector> injector) : m_injector(std::move(injector)) {
    if (m_injector) {
        m_injector->accessChanged = [this] { accessChanged().post(); };
        m_injector->layoutChanged = [this] { layoutChanged().post(); };
    }
}

std::optional<KeyboardLayout> GuiKeyboard::layout() {
    return m_injector ? m_injector->layout() : std::nullopt;
}

bool GuiKeyboard::canRequestAccess() {
    return m_injector && m_injector->canRequestAccess();
}

void GuiKeyboard::requestAccess() {
    if (m_injector)
        m_injector->requestAccess();
}

std::optional<QString> GuiKeyboard::accessNeeds() {
    return m_injector ? m_injector->accessNeeds() : std::nullopt;
}

KeyboardConsent GuiKeyboard::consent() {
    return m_injector ? m_injector->consent() : KeyboardConsent::none;
}

std::optional<QString> GuiKeyboard::unavailableReason() {
    // The injector is asked once: each ask may try to connect, and a second could answer otherwise.
    if (!m_injector)
        return noKeyboardReason();
    return m_injector->unavailableReason();
}

std::unique_ptr<KeyEvent> GuiKeyboard::createKeyEvent(quint16 key, bool keyDown) {
    const auto keycode = KeyCodeTable::x11Keycode(key);
    if (unavailableReason() || !keycode)
        return nullptr;
    return std::make_unique<GuiKeyEvent>(*keycode, keyDown);
}

void GuiKeyboard::sendToProcess(const KeyEvent& event, pid_t pid) {
    post(event, pid, false);
}

void GuiKeyboard::sendToProcessInFront(const KeyEvent& event, pid_t pid) {
    post(event, pid, true);
}

void GuiKeyboard::post(const KeyEvent& event, pid_t pid, bool seenInFront) {
    const auto* key = dynamic_cast<const GuiKeyEvent*>(&event);
    if (!key || !m_injector)
        return;
    std::vector<std::pair<std::uint8_t, bool>> keys;
    std::lock_guard lock(m_mutex);
    if (key->down) {
        std::vector<quint8> modifiers = KeyCodeTable::modifierKeycodes(key->flags());
        if (key->flags() & KeyCodeTable::level3Flag) {
            // The layout's own AltGr key, the last one held as a typist holds it; none here: not sent at all.
            const auto layout = m_injector->layout();
            const auto level3 = layout ? layout->level3Key() : std::nullopt;
            if (!level3)
                return;
            modifiers.push_back(*level3);
        }
        // Keys go to whatever has the focus: only to the target while it is in front, as the desktop says now.
        if (!seenInFront && m_injector->focusedProcess() != pid)
            return;
        for (const quint8 modifier : modifiers)
            keys.emplace_back(modifier, true);
        keys.emplace_back(key->keycode, true);
        m_held.insert(key->keycode, modifiers);
    } else {
        // Released wherever the focus went, so nothing stays pressed; a key we never pressed is not released.
        const auto held = m_held.constFind(key->keycode);
        if (held == m_held.constEnd())
            return;
        const std::vector<quint8> modifiers = *held;
        m_held.erase(held);
        keys.emplace_back(key->keycode, false);
        for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
            keys.emplace_back(*modifier, false);
    }
    m_injector->sendKeys(keys);
}
