/*
 * Turns stored key codes into X11 key strokes and hands them to a KeyInjector, here one built on
 * XTest. createKeyEvent() makes the event, the caller sets its flags, and both ways of posting end
 * in post(), which orders the strokes and tracks in m_held what is down. The other methods pass
 * questions about access and consent to the injector, with fallback answers when there is none.
 */
#include "Platform/Gui/GuiKeyboardEvents.hpp"

#include "Platform/Gui/X11Applications.hpp"
#include "Platform/KeyCodeTable.hpp"

#include <algorithm>

namespace {

// The event type post() accepts. It holds the X11 keycode, already translated, and the flags stay
// zero until the caller sets them.
class GuiKeyEvent final : public KeyEvent {
public:
    GuiKeyEvent(quint8 keycode, bool down) : keycode(keycode), down(down) {}

    // Only the four modifiers exist here.
    void setFlags(quint64 flags) override { m_flags = flags & KeyCodeTable::modifierMask; }
    quint64 flags() const override { return m_flags; }

    const quint8 keycode;
    const bool down;

private:
    quint64 m_flags = 0;
};

// X11 asks no consent for synthetic keys: what they need is a server that takes them.
class XTestInjector final : public KeyInjector {
public:
    // XTest support is asked for once, here, and the answer is kept for the injector's life. The
    // reference means the X11Applications must outlive it.
    explicit XTestInjector(X11Applications& x11) : m_x11(x11), m_hasXTest(x11.desktop().hasXTest()) {}

    std::optional<QString> unavailableReason() override {
        if (m_hasXTest)
            return std::nullopt;
        return QStringLiteral("Quorvel cannot send keys here: it needs an X server with the XTest extension.");
    }
    std::optional<pid_t> focusedProcess() override { return m_x11.desktop().activeProcess(); }
    bool sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) override {
        return m_hasXTest && m_x11.desktop().fakeKeys(keys);
    }

private:
    X11Applications& m_x11;
    const bool m_hasXTest;
};

} // namespace

// A null pointer leaves m_injector null, which the methods below treat as no keyboard.
GuiKeyboardEvents::GuiKeyboardEvents(X11Applications* x11)
    : GuiKeyboardEvents(x11 ? std::make_unique<XTestInjector>(*x11) : nullptr) {}

GuiKeyboardEvents::GuiKeyboardEvents(std::unique_ptr<KeyInjector> injector) : m_injector(std::move(injector)) {
    if (m_injector)
        m_injector->accessChanged = [this] { accessChanged().post(); };
}

bool GuiKeyboardEvents::canRequestAccess() {
    return m_injector && m_injector->canRequestAccess();
}

void GuiKeyboardEvents::requestAccess() {
    if (m_injector)
        m_injector->requestAccess();
}

std::optional<QString> GuiKeyboardEvents::accessNeeds() {
    return m_injector ? m_injector->accessNeeds() : std::nullopt;
}

KeyboardConsent GuiKeyboardEvents::consent() {
    return m_injector ? m_injector->consent() : KeyboardConsent::none;
}

bool GuiKeyboardEvents::mayPostEvents() {
    return m_injector && !m_injector->unavailableReason();
}

QString GuiKeyboardEvents::unavailableReason() {
    if (!m_injector)
        return KeyboardEvents::unavailableReason();
    return m_injector->unavailableReason().value_or(QString());
}

// Gives null for a key with no X11 keycode as well as when keys cannot be sent, so callers must
// check the result.
std::unique_ptr<KeyEvent> GuiKeyboardEvents::createKeyEvent(quint16 key, bool keyDown) {
    const auto keycode = KeyCodeTable::x11Keycode(key);
    if (!mayPostEvents() || !keycode)
        return nullptr;
    return std::make_unique<GuiKeyEvent>(*keycode, keyDown);
}

void GuiKeyboardEvents::postToProcess(const KeyEvent& event, pid_t pid) {
    post(event, pid, false);
}

void GuiKeyboardEvents::postToProcessInFront(const KeyEvent& event, pid_t pid) {
    post(event, pid, true);
}

void GuiKeyboardEvents::post(const KeyEvent& event, pid_t pid, bool seenInFront) {
    // Events of another KeyEvent class carry no X11 keycode and are dropped.
    const auto* key = dynamic_cast<const GuiKeyEvent*>(&event);
    if (!key || !m_injector)
        return;
    std::vector<std::pair<std::uint8_t, bool>> keys;
    const std::vector<quint8> modifiers = KeyCodeTable::modifierKeycodes(key->flags());
    // Held to the end, over the focus check, m_held and sendKeys(), so strokes posted from two
    // threads do not mix.
    std::lock_guard lock(m_mutex);
    if (key->down) {
        // Keys go to whatever has the focus: only to the target while it is in front, as the desktop says now.
        if (!seenInFront && m_injector->focusedProcess() != pid)
            return;
        for (const quint8 modifier : modifiers)
            keys.emplace_back(modifier, true);
        keys.emplace_back(key->keycode, true);
        // A set, so a key pressed again while down is sent again but recorded once, and one
        // release clears it. A press refused above is not recorded, so its release is dropped too.
        m_held.insert(key->keycode);
    } else {
        // Released wherever the focus went, so nothing stays pressed; a key we never pressed is not released.
        if (!m_held.remove(key->keycode))
            return;
        keys.emplace_back(key->keycode, false);
        // Modifiers come up in reverse order after the key. With modifiers A and B on both events,
        // key K goes A down, B down, K down, then K up, B up, A up.
        for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
            keys.emplace_back(*modifier, false);
    }
    m_injector->sendKeys(keys);
}
