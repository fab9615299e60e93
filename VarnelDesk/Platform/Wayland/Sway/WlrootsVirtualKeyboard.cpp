#include "Platform/Wayland/Sway/WlrootsVirtualKeyboard.hpp"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t keymapFormatXkbV1 = 1;

std::uint32_t millisecondsNow() {
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

struct WlrootsVirtualKeyboard::Connection final : WaylandConnection {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    // The keymap handed over, and the modifiers our keys hold in it.
    std::optional<KeyboardLayout> layout;
    xkb_state* state = nullptr;

    ~Connection() override {
        if (state)
            xkb_state_unref(state);
        if (keyboard)
            zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager)
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
        if (seat)
            wl_seat_destroy(seat);
    }

    void bind(std::uint32_t name, const char* interface, std::uint32_t) override {
        if (!seat && std::strcmp(interface, wl_seat_interface.name) == 0)
            seat = static_cast<wl_seat*>(wl_registry_bind(registry(), name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
            manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry(), name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }

    // The session's keymap, handed over in a sealed memory file as the protocol asks: the window in front reads our
    // keys with it, so a key position types what it types on the user's own keyboard, AltGr included.
    bool sendKeymap(const KeyboardLayout& next) {
        const QByteArray text = next.keymapText();
        xkb_state* nextState = stateFor(text);
        if (!nextState)
            return false;
        xkb_state_update_mask(nextState, 0, 0, 0, 0, 0, next.group());
        const std::size_t size = std::size_t(text.size()) + 1;
        const int fd = memfd_create("quorvel-keymap", MFD_CLOEXEC);
        bool sent = false;
        if (fd >= 0 && ::write(fd, text.constData(), size) == ssize_t(size)) {
            zwp_virtual_keyboard_v1_keymap(keyboard, keymapFormatXkbV1, fd, std::uint32_t(size));
            // Made the seat's keyboard now, so the focused window has its keymap before the first key.
            zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, next.group());
            sent = roundtrip();
        }
        if (fd >= 0)
            ::close(fd);
        if (state)
            xkb_state_unref(state);
        state = nextState;
        layout = next;
        return sent;
    }

    // The modifiers our keys hold, on a keymap of the connection's own: a layout's keymap is shared across threads.
    static xkb_state* stateFor(const QByteArray& text) {
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context)
            return nullptr;
        xkb_keymap* keymap = xkb_keymap_new_from_buffer(context, text.constData(), std::size_t(text.size()),
                                                        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
        xkb_state* state = keymap ? xkb_state_new(keymap) : nullptr;
        if (keymap)
            xkb_keymap_unref(keymap); // the state keeps it
        xkb_context_unref(context);
        return state;
    }

    // Told after each key that changes them, as a real keyboard does.
    void press(std::uint8_t keycode, bool down) {
        zwp_virtual_keyboard_v1_key(keyboard, millisecondsNow(), keycode - evdevOffset,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        if (xkb_state_update_key(state, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP) == 0)
            return;
        zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    }
};

WlrootsVirtualKeyboard::WlrootsVirtualKeyboard(std::shared_ptr<WindowTracker> windows)
    : WaylandKeyInjector(std::move(windows)) {}

WlrootsVirtualKeyboard::~WlrootsVirtualKeyboard() = default;

bool WlrootsVirtualKeyboard::connectLocked(QString& failure) {
    if (m_connection && m_connection->isLive())
        return true;
    m_connection.reset();
    auto connection = std::make_unique<Connection>();
    if (!connection->connect()) {
        failure = QStringLiteral("Quorvel cannot send keys here: it cannot reach the Wayland compositor.");
        return false;
    }
    if (!connection->bindGlobals() || !connection->seat || !connection->manager) {
        failure = QStringLiteral("Quorvel cannot send keys here: this compositor offers no virtual keyboard.");
        return false;
    }
    connection->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection->manager,
                                                                                   connection->seat);
    const auto keymap = layout();
    if (!keymap) {
        failure = QStringLiteral("Quorvel cannot send keys here: no keyboard layout could be read or made (the "
                                 "package xkb-data holds them).");
        return false;
    }
    if (!connection->sendKeymap(*keymap)) {
        failure = QStringLiteral("Quorvel cannot send keys here: the compositor refused its virtual keyboard.");
        return false;
    }
    failure.clear();
    m_connection = std::move(connection);
    return true;
}

bool WlrootsVirtualKeyboard::sendLocked(const std::vector<std::pair<std::uint8_t, bool>>& keys) {
    Connection* connection = m_connection.get();
    // The user switched layouts since: our keys follow, as the keyboard's own do.
    const auto now = layout();
    if (now && now != connection->layout && !connection->sendKeymap(*now))
        return false;
    for (const auto& [keycode, down] : keys) {
        if (keycode >= evdevOffset)
            connection->press(keycode, down);
    }
    // Handled by the compositor before the caller goes on, as XTest's keys are.
    return connection->roundtrip();
}
