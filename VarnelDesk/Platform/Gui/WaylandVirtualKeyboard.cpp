#include "Platform/Gui/WaylandVirtualKeyboard.hpp"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The X keycodes of the left modifier keys and the keymap's modifier each one holds.
struct ModifierKey {
    std::uint8_t keycode;
    const char* modifier;
};
constexpr ModifierKey modifierKeys[] = {
    {50, XKB_MOD_NAME_SHIFT}, {37, XKB_MOD_NAME_CTRL}, {64, XKB_MOD_NAME_ALT}, {133, XKB_MOD_NAME_LOGO}};

// X keycodes are evdev codes plus 8.
constexpr std::uint32_t evdevOffset = 8;
constexpr std::uint32_t keymapFormatXkbV1 = 1;

std::uint32_t millisecondsNow() {
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

struct WaylandVirtualKeyboard::Connection final : WaylandConnection {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    std::uint32_t modifierMasks[std::size(modifierKeys)] = {};
    std::uint32_t depressed = 0;

    ~Connection() override {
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

    // Our own US keymap, handed over in a sealed memory file as the protocol asks.
    bool sendKeymap() {
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context)
            return false;
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
        bool sent = false;
        if (text) {
            for (std::size_t i = 0; i < std::size(modifierKeys); ++i) {
                const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, modifierKeys[i].modifier);
                modifierMasks[i] = index == XKB_MOD_INVALID ? 0 : 1u << index;
            }
            const std::size_t size = std::strlen(text) + 1;
            const int fd = memfd_create("quorvel-keymap", MFD_CLOEXEC);
            if (fd >= 0 && ::write(fd, text, size) == ssize_t(size)) {
                zwp_virtual_keyboard_v1_keymap(keyboard, keymapFormatXkbV1, fd, std::uint32_t(size));
                // Made the seat's keyboard now, so the focused window has its keymap before the first key.
                zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
                sent = roundtrip();
            }
            if (fd >= 0)
                ::close(fd);
            std::free(text);
        }
        if (keymap)
            xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        return sent;
    }

    std::optional<std::uint32_t> modifierMask(std::uint8_t keycode) const {
        for (std::size_t i = 0; i < std::size(modifierKeys); ++i) {
            if (modifierKeys[i].keycode == keycode)
                return modifierMasks[i];
        }
        return std::nullopt;
    }
};

WaylandVirtualKeyboard::WaylandVirtualKeyboard(std::shared_ptr<DesktopWindows> windows)
    : WaylandKeyInjector(std::move(windows)) {}

WaylandVirtualKeyboard::~WaylandVirtualKeyboard() = default;

bool WaylandVirtualKeyboard::connectLocked(QString& failure) {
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
    if (!connection->sendKeymap()) {
        failure = QStringLiteral("Quorvel cannot send keys here: the compositor refused its virtual keyboard.");
        return false;
    }
    failure.clear();
    m_connection = std::move(connection);
    return true;
}

bool WaylandVirtualKeyboard::sendLocked(const std::vector<std::pair<std::uint8_t, bool>>& keys) {
    Connection* connection = m_connection.get();
    for (const auto& [keycode, down] : keys) {
        if (keycode < evdevOffset)
            continue;
        zwp_virtual_keyboard_v1_key(connection->keyboard, millisecondsNow(), keycode - evdevOffset,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        if (const auto mask = connection->modifierMask(keycode)) {
            connection->depressed = down ? connection->depressed | *mask : connection->depressed & ~*mask;
            zwp_virtual_keyboard_v1_modifiers(connection->keyboard, connection->depressed, 0, 0, 0);
        }
    }
    // Handled by the compositor before the caller goes on, as XTest's keys are.
    return connection->roundtrip();
}
