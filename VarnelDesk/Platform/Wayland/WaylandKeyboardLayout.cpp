/*
 * Follows the compositor's keymap through a seat and keyboard bound on a private connection.
 * Events reach the static handlers, which parse the keymap or switch its group and pass the result
 * to take(); that stores it under the mutex and reports a real change. Once the constructor has
 * finished, a socket notifier drives the dispatching. current() falls back to the configured
 * layout while no compositor layout is held.
 */
#include "Platform/Wayland/WaylandKeyboardLayout.hpp"

#include "Platform/Wayland/WaylandConnection.hpp"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t keymapFormatXkbV1 = 1;

} // namespace

struct WaylandKeyboardLayout::Connection final : WaylandConnection {
    explicit Connection(WaylandKeyboardLayout& owner) : owner(owner) {}

    ~Connection() override {
        if (keyboard)
            wl_keyboard_destroy(keyboard);
        if (seat)
            wl_seat_destroy(seat);
    }

    void bind(std::uint32_t name, const char* interface, std::uint32_t) override {
        // The first seat announced is the one followed; later ones are ignored.
        if (seat || std::strcmp(interface, wl_seat_interface.name) != 0)
            return;
        seat = static_cast<wl_seat*>(wl_registry_bind(registry(), name, &wl_seat_interface, 1));
        // The seat is bound at version 1, which has no name event, so that handler can stay null.
        static const wl_seat_listener seatListener{&Connection::capabilities, nullptr};
        wl_seat_add_listener(seat, &seatListener, this);
    }

    // A keyboard of ours while the seat has one: the compositor hands it the keymap, and each new one.
    static void capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
        auto* self = static_cast<Connection*>(data);
        const bool has = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
        // Capabilities can be announced again, so a keyboard is made only on the change from none
        // to one.
        if (has && !self->keyboard) {
            self->keyboard = wl_seat_get_keyboard(seat);
            static const wl_keyboard_listener keyboardListener{
                &Connection::keymap, [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
                [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
                [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
                &Connection::modifiers, [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}};
            wl_keyboard_add_listener(self->keyboard, &keyboardListener, self);
        } else if (!has && self->keyboard) {
            wl_keyboard_destroy(self->keyboard);
            self->keyboard = nullptr;
            self->owner.take(std::nullopt);
        }
    }

    // The descriptor belongs to the receiver, so it is closed whatever the format or the outcome
    // of the mapping. A keymap that cannot be read passes on nullopt, which brings back the
    // configured layout.
    static void keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        auto* self = static_cast<Connection*>(data);
        std::optional<KeyboardLayout> layout;
        if (format == keymapFormatXkbV1 && size > 0) {
            void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                const auto* text = static_cast<const char*>(mapped);
                // The size normally counts a closing NUL, which strnlen leaves out: "abc" sent
                // with size 4 gives 3 bytes. Without a NUL, it stops at the end of the mapping.
                layout = KeyboardLayout::fromKeymapText(QByteArray(text, qsizetype(strnlen(text, size))), self->group);
                munmap(mapped, size);
            }
        }
        ::close(fd);
        self->keymapLayout = layout;
        self->owner.take(std::move(layout));
    }

    // The group in use, told to a keyboard whose surface has the focus.
    static void modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                          std::uint32_t group) {
        auto* self = static_cast<Connection*>(data);
        // Modifier events also come for plain Shift or Ctrl presses, so an unchanged group ends
        // here.
        if (group == self->group || !self->keymapLayout)
            return;
        self->group = group;
        self->owner.take(self->keymapLayout->withGroup(group));
    }

    WaylandKeyboardLayout& owner;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    std::optional<KeyboardLayout> keymapLayout;
    std::uint32_t group = 0;
};

WaylandKeyboardLayout::WaylandKeyboardLayout() : m_configured(KeyboardLayout::configured()) {
    auto connection = std::make_unique<Connection>(*this);
    // The seat is bound while the first roundtrip is dispatched; the second brings its
    // capabilities. On failure m_connection stays null and current() keeps giving the configured
    // layout.
    if (!connection->connect() || !connection->bindGlobals() || !connection->roundtrip())
        return;
    m_connection = std::move(connection);
    m_notifier = new QSocketNotifier(wl_display_get_fd(m_connection->display()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WaylandKeyboardLayout::onEvents);
}

WaylandKeyboardLayout::~WaylandKeyboardLayout() {
    // Deleted while the connection still exists, so the notifier never watches a closed
    // descriptor.
    delete m_notifier;
}

std::optional<KeyboardLayout> WaylandKeyboardLayout::current() const {
    std::lock_guard lock(m_mutex);
    return m_compositor ? m_compositor : m_configured;
}

void WaylandKeyboardLayout::take(std::optional<KeyboardLayout> layout) {
    const auto before = current();
    {
        std::lock_guard lock(m_mutex);
        m_compositor = std::move(layout);
    }
    // Outside the lock, because current() takes the same non-recursive mutex and the callback may
    // call it too. Without a notifier the constructor is still running, so nothing is reported.
    if (m_notifier && current() != before && changed)
        changed();
}

void WaylandKeyboardLayout::onEvents() {
    if (wl_display_dispatch(m_connection->display()) < 0) {
        // A broken connection's socket stays readable and would fire without end; the last layout
        // taken remains in use.
        m_notifier->setEnabled(false);
        return;
    }
    // Handlers may have queued requests, such as the one for a keyboard, which would otherwise
    // wait in the buffer.
    wl_display_flush(m_connection->display());
}
