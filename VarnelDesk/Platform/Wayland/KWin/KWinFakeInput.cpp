#include "Platform/Wayland/KWin/KWinFakeInput.hpp"

#include "fake-input-client-protocol.h"

#include <QFileInfo>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

// Keys arrived with the fourth version.
constexpr std::uint32_t keyboardVersion = 4;

} // namespace

struct KWinFakeInput::Connection final : WaylandConnection {
    org_kde_kwin_fake_input* fakeInput = nullptr;
    std::uint32_t version = 0;

    ~Connection() override {
        if (fakeInput)
            org_kde_kwin_fake_input_destroy(fakeInput);
    }

    void bind(std::uint32_t name, const char* interface, std::uint32_t offered) override {
        if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0)
            return;
        version = std::min(offered, keyboardVersion);
        fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry(), name, &org_kde_kwin_fake_input_interface, version));
    }
};

KWinFakeInput::KWinFakeInput(std::shared_ptr<WindowTracker> windows) : WaylandKeyInjector(std::move(windows)) {}

KWinFakeInput::~KWinFakeInput() = default;

bool KWinFakeInput::connectLocked(QString& failure) {
    if (m_connection && m_connection->isLive())
        return true;
    m_connection.reset();
    auto connection = std::make_unique<Connection>();
    if (!connection->connect()) {
        failure = QStringLiteral("Quorvel cannot send keys here: it cannot reach KWin.");
        return false;
    }
    if (!connection->bindGlobals() || !connection->fakeInput) {
        // KWin matches the program's path, as the kernel tells it, against the entries' Exec, not its name.
        failure = QStringLiteral("Quorvel cannot send keys here: KWin lends its keyboard only to the program at the "
                                 "exact path Quorvel's installed desktop entry names, and this Quorvel runs from %1.")
                      .arg(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
        return false;
    }
    if (connection->version < keyboardVersion) {
        failure = QStringLiteral("Quorvel cannot send keys here: this KWin is too old to take keys from programs.");
        return false;
    }
    org_kde_kwin_fake_input_authenticate(connection->fakeInput, "Quorvel", "Sends the keyboard shortcuts of show cues");
    if (!connection->roundtrip()) {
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
    return connection->roundtrip();
}
