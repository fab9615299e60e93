#pragma once

#include "Platform/AtSpi/AtSpiWindows.hpp"
#include "Platform/Backend/KeyInjector.hpp"
#include "Platform/Portal/PortalRemoteDesktop.hpp"
#include "Platform/Wayland/WaylandKeyboardLayout.hpp"

#include <QMetaObject>

#include <memory>

class KeyValueStore;

// Keys through the desktop portal's keyboard, to the window the accessibility bus names as active. The desktop asks
// the user for that keyboard when the user turns keyboard control on in Settings, and again at each start once it
// has been turned on (a portal that keeps consent then asks nothing); never when a cue needs a key. Main thread,
// except the key and focus reads. Keys are handed to the portal without waiting for its answers, so a portal slow
// to answer never holds up the main thread.
class PortalKeyInjector final : public KeyInjector {
public:
    // Remembers that the user turned keyboard control on, so that the next start asks too.
    static inline const QString wantedKey = QStringLiteral("KeyboardControlWanted");

    PortalKeyInjector(std::unique_ptr<PortalRemoteDesktop> portal, std::shared_ptr<AtSpiWindows> windows,
                      KeyValueStore* defaults);
    ~PortalKeyInjector() override;

    std::optional<QString> unavailableReason() override;
    std::optional<pid_t> focusedProcess() override;
    // True once handed on; the keys stop at the first one the portal refuses.
    bool sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) override;
    bool canRequestAccess() override;
    void requestAccess() override;
    std::optional<QString> accessNeeds() override;
    KeyboardConsent consent() override;
    std::optional<KeyboardLayout> layout() override { return m_layout.current(); }

    // The sentence for a portal in this state; none once keys can go. Pure.
    static std::optional<QString> reasonFor(PortalRemoteDesktop::State state, bool keepsConsent);
    // What keys need where the portal offers a keyboard. Pure.
    static QString needsFor(bool keepsConsent);

private:
    std::unique_ptr<PortalRemoteDesktop> m_portal;
    std::shared_ptr<AtSpiWindows> m_windows;
    KeyValueStore* m_defaults;
    QMetaObject::Connection m_changes;
    WaylandKeyboardLayout m_layout;
};
