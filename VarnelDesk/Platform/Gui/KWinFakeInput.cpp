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

KWinFakeInput::KWinFakeInput(std::shared_ptr<DesktopWindows> windows) : m_windows(std::move(windows)) {}

KWinFakeInput::~KWinFakeInput() = default;

KWinFakeInput::Connection* KWinFakeInput::connectionLocked() {
    if (m_connection && wl_display_get_error(m_connection->display) == 0)
        return m_connection.get();
    m_connection.reset();
    auto connection = std::make_unique<Connection>();
    connection->display = wl_display_connect(nullptr);
    if (!connection->display) {
        m_failure = QStringLiteral("Quorvel cannot send keys here: it cannot reach KWin.");
        return nullptr;
    }
    connection->registry = wl_display_get_registry(connection->display);
    wl_registry_add_listener(connection->registry, &registryListener, connection.get());
    if (wl_display_roundtrip(connection->display) < 0 || !connection->fakeInput) {
        m_failure = QStringLiteral("Quorvel cannot send keys here: KWin lends its keyboard only to Quorvel as "
                                   "installed, whose desktop entry asks for it.");
        return nullptr;
    }
    if (connection->version < keyboardVersion) {
        m_failure = QStringLiteral("Quorvel cannot send keys here: this KWin is too old to take keys from programs.");
        return nullptr;
    }
    org_kde_kwin_fake_input_authenticate(connection->fakeInput, "Quorvel",
                                         "Sends the keyboard shortcuts of show cues");
    if (wl_display_roundtrip(connection->display) < 0) {
        m_failure = QStringLiteral("Quorvel cannot send keys here: KWin refused its keyboard.");
        return nullptr;
    }
    m_failure.clear();
    m_connection = std::move(connection);
    return m_connection.get();
}

std::optional<QString> KWinFakeInput::unavailableReason() {
    std::lock_guard lock(m_mutex);
    if (connectionLocked())
        return std::nullopt;
    return m_failure;
}

std::optional<pid_t> KWinFakeInput::focusedProcess() {
    return focusedProcessOf(m_windows.get());
}

bool KWinFakeInput::sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) {
    std::lock_guard lock(m_mutex);
    Connection* connection = connectionLocked();
    if (!connection)
        return false;
    for (const auto& [keycode, down] : keys) {
        if (keycode >= evdevOffset)
            org_kde_kwin_fake_input_keyboard_key(connection->fakeInput, keycode - evdevOffset,
                                                 down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    // Handled by KWin before the caller goes on, as XTest's keys are.
    return wl_display_roundtrip(connection->display) >= 0;
}
