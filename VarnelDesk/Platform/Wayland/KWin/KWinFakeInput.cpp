/*
 * Sends keys through KWin's fake-input Wayland protocol. A connection picks that global out of the
 * registry in bind(); start() then checks that it was found and is new enough, introduces the
 * program and waits for a round trip. Only after that may key() be used. The WaylandKeyboard base
 * gets its connections from newConnection().
 */
#include "Platform/Wayland/KWin/KWinFakeInput.hpp"

#include "fake-input-client-protocol.h"

#include <QFileInfo>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

// Keys arrived with the fourth version.
constexpr std::uint32_t keyboardVersion = 4;

struct FakeInputConnection final : WaylandKeyboardConnection {
    org_kde_kwin_fake_input* fakeInput = nullptr;
    std::uint32_t version = 0;

    ~FakeInputConnection() override {
        if (fakeInput)
            org_kde_kwin_fake_input_destroy(fakeInput);
    }

    // Any other global is passed over, so fakeInput stays null when KWin does not offer this one,
    // and start() reads that as a refusal.
    void bind(std::uint32_t name, const char* interface, std::uint32_t offered) override {
        if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0)
            return;
        // A client may not bind a higher version than the one offered. An offer of 5 binds 4; an
        // offer of 2 binds 2, which start() then turns down.
        version = std::min(offered, keyboardVersion);
        fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry(), name, &org_kde_kwin_fake_input_interface, version));
    }

    std::optional<QString> start(const std::optional<KeyboardLayout>&) override {
        if (!bindGlobals() || !fakeInput) {
            // KWin matches the program's path, as the kernel tells it, against the entries' Exec, not its name.
            return QStringLiteral("Quorvel cannot send keys here: KWin lends its keyboard only to the program at the "
                                  "exact path Quorvel's installed desktop entry names, and this Quorvel runs from %1.")
                .arg(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
        }
        if (version < keyboardVersion)
            return QStringLiteral("Quorvel cannot send keys here: this KWin is too old to take keys from programs.");
        // The request brings no answer of its own, so the round trip after it is what shows
        // whether the connection still stands.
        org_kde_kwin_fake_input_authenticate(fakeInput, "Quorvel", "Sends the keyboard shortcuts of show cues");
        if (!roundtrip())
            return QStringLiteral("Quorvel cannot send keys here: KWin refused its keyboard.");
        return std::nullopt;
    }

    // Needs a start() that returned no reason: fakeInput is used here without a null check.
    void key(std::uint32_t evdevCode, bool down) override {
        org_kde_kwin_fake_input_keyboard_key(fakeInput, evdevCode,
                                             down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    }
};

} // namespace

KWinFakeInput::KWinFakeInput(std::shared_ptr<WindowTracker> windows)
    : WaylandKeyboard(std::move(windows), QStringLiteral("KWin")) {}

std::unique_ptr<WaylandKeyboardConnection> KWinFakeInput::newConnection() const {
    return std::make_unique<FakeInputConnection>();
}
