#include "Platform/Gui/KWinFakeInput.hpp"

#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

// Keys arrived with the fourth version.
constexpr std::uint32_t keyboardVersion = 4;
constexpr std::uint32_t evdevOffset = 8;

} // namespace

struct KWinFakeInput::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    org_kde_kwin_fake_input* fakeInput = nullptr;
    std::uint32_t version = 0;

    ~Connection() {
        if (fakeInput)
            org_kde_kwin_fake_input_destroy(fakeInput);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* self = static_cast<Connection*>(data);
        if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0)
            return;
        self->version = std::min(version, keyboardVersion);
        self->fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, self->version));
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
};

namespace {
const wl_registry_listener registryListener{&KWinFakeInput::Connection::global,
                                            &KWinFakeInput::Connection::globalRemove};
} // namespace

KWinFakeInput::KWinFakeInput(std::shared_ptr<DesktopWindows> windows) : WaylandKeyInjector(std::move(windows)) {}

KWinFakeInput::~KWinFakeInput() = default;

bool KWinFakeInput::connectLocked(QString& failure) {
    if (m_connection && wl_display_get_error(m_connection->display) == 0)
        return true;
    m_connection.reset();
    auto connection = std::make_unique<Connection>();
    connection->display = wl_display_connect(nullptr);
    if (!connection->display) {
        failure = QStringLiteral("Quorvel cannot send keys here: it cannot reach KWin.");
        return false;
    }
    connection->registry = wl_display_get_registry(connection->display);
    wl_registry_add_listener(connection->registry, &registryListener, connection.get());
    if (wl_display_roundtrip(connection->display) < 0 || !connection->fakeInput) {
        failure = QStringLiteral("Quorvel cannot send keys here: KWin lends its keyboard only to Quorvel as "
                                   "installed, whose desktop entry asks for it.");
        return false;
    }
    if (connection->version < keyboardVersion) {
        failure = QStringLiteral("Quorvel cannot send keys here: this KWin is too old to take keys from programs.");
        return false;
    }
    org_kde_kwin_fake_input_authenticate(connection->fakeInput, "Quorvel",
                                         "Sends the keyboard shortcuts of show cues");
    if (wl_display_roundtrip(connection->display) < 0) {
        failure = QStringLiteral("Quorvel cannot send keys here: KWin refused its keyboard.");
        return false;
    }
    failure.clear();
    m_connection = std::move(connection);
    return true;
}

bool KWinFakeInput::sendLocked(const std::vector<std::pair<std::uint8_t, bool>>& keys) {
    Connection* connection = m_connection.get();
    for (const auto& [keycode, down] : keys) {
        if (keycode >= evdevOffset)
            org_kde_kwin_fake_input_keyboard_key(connection->fakeInput, keycode - evdevOffset,
                                                 down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    // Handled by KWin before the caller goes on, as XTest's keys are.
    return wl_display_roundtrip(connection->display) >= 0;
}
