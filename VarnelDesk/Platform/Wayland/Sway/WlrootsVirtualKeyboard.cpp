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

struct VirtualKeyboardConnection final : WaylandKeyboardConnection {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    // The keymap handed over, and the modifiers our keys hold in it.
    std::optional<KeyboardLayout> layout;
    xkb_state* state = nullptr;

    ~VirtualKeyboardConnection() override {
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

    std::optional<QString> start(const std::optional<KeyboardLayout>& initial) override {
        if (!bindGlobals() || !seat || !manager)
            return QStringLiteral("Quorvel cannot send keys here: this compositor offers no virtual keyboard.");
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
        if (!initial)
            return QStringLiteral("Quorvel cannot send keys here: no keyboard layout could be read or made (the "
                                  "package xkb-data holds them).");
        if (!sendKeymap(*initial))
            return QStringLiteral("Quorvel cannot send keys here: the compositor refused its virtual keyboard.");
        return std::nullopt;
    }

    // The user switched layouts since: our keys follow, as the keyboard's own do.
    bool prepare(const std::optional<KeyboardLayout>& now) override {
        return !now || now == layout || sendKeymap(*now);
    }

    // The modifiers are told after each key that changes them, as a real keyboard does.
    void key(std::uint32_t evdevCode, bool down) override {
        zwp_virtual_keyboard_v1_key(keyboard, millisecondsNow(), evdevCode,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        // xkb counts keys as X does.
        if (xkb_state_update_key(state, evdevCode + KeyInjector::evdevOffset, down ? XKB_KEY_DOWN : XKB_KEY_UP) == 0)
            return;
        zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    }
};

} // namespace

WlrootsVirtualKeyboard::WlrootsVirtualKeyboard(std::shared_ptr<WindowTracker> windows)
    : WaylandKeyboard(std::move(windows), QStringLiteral("the Wayland compositor")) {}

std::unique_ptr<WaylandKeyboardConnection> WlrootsVirtualKeyboard::newConnection() const {
    return std::make_unique<VirtualKeyboardConnection>();
}
