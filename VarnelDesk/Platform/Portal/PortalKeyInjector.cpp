/*
 * Sends key events through the portal's remote desktop session and explains to the user why that
 * may not work yet. The portal's state drives almost everything: it selects the reason shown, the
 * consent reported and whether access can be requested. The window list adds the process in front.
 * A stored flag remembers that the user turned control on, so the constructor can ask for the
 * keyboard again at the next start.
 */
#include "Platform/Portal/PortalKeyInjector.hpp"

#include "Platform/KeyValueStore.hpp"

using State = PortalRemoteDesktop::State;

PortalKeyInjector::PortalKeyInjector(std::unique_ptr<PortalRemoteDesktop> portal, std::shared_ptr<AtSpiWindows> windows,
                                     KeyValueStore* defaults)
    : m_portal(std::move(portal)), m_windows(std::move(windows)), m_defaults(defaults) {
    // Connected before requestKeyboard() below, so state changes which that request causes are
    // forwarded too. The callback is tested when the signal fires, so it may be assigned after
    // construction.
    m_changes = QObject::connect(m_portal.get(), &PortalRemoteDesktop::stateChanged, [this] {
        if (accessChanged)
            accessChanged();
    });
    m_layout.changed = [this] {
        if (layoutChanged)
            layoutChanged();
    };
    // Turned on before: asked at start, before any cue can need a key.
    if (m_defaults && m_defaults->value(wantedKey).value_or(false).toBool())
        m_portal->requestKeyboard();
}

PortalKeyInjector::~PortalKeyInjector() {
    // The lambda captures this without a context object, so Qt would not drop the connection with
    // the injector; cutting it first keeps a late signal from reaching members being destroyed.
    QObject::disconnect(m_changes);
}

std::optional<QString> PortalKeyInjector::reasonFor(State state, bool keepsConsent) {
    switch (state) {
    case State::on:
        return std::nullopt;
    case State::unavailable:
        return QStringLiteral("Quorvel cannot send keys on this desktop: it lets no other program use the keyboard. "
                              "On GNOME, the packages xdg-desktop-portal and xdg-desktop-portal-gnome provide that.");
    case State::checking:
    case State::off:
        return keepsConsent ? QStringLiteral("Keyboard control is off. Turn it on in Settings \u2192 Permissions; the "
                                             "desktop asks you once.")
                            : QStringLiteral("Keyboard control is off. Turn it on in Settings \u2192 Permissions; the "
                                             "desktop asks you once each time Quorvel starts.");
    case State::asking:
        return QStringLiteral("The desktop is asking whether Quorvel may control the keyboard. Answer its dialog, "
                              "then run the cue again.");
    case State::refused:
        return QStringLiteral("Keyboard control was not allowed on this desktop. Turn it on again in Settings \u2192 "
                              "Permissions and choose Share.");
    }
    return std::nullopt;
}

std::optional<QString> PortalKeyInjector::unavailableReason() {
    // The portal's reason comes first; the window list is consulted only once the keyboard is on.
    if (auto reason = reasonFor(m_portal->state(), m_portal->keepsConsent()))
        return reason;
    return m_windows->frontUnknownReason();
}

std::optional<pid_t> PortalKeyInjector::focusedProcess() {
    // Only the first window counts: if it is not focused, the result is empty, just as for a
    // missing or empty list.
    const auto windows = m_windows->windows();
    if (!windows || windows->empty() || !windows->front().focused)
        return std::nullopt;
    return windows->front().pid;
}

bool PortalKeyInjector::sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) {
    // The portal takes evdev codes.
    std::vector<std::pair<quint32, bool>> codes;
    codes.reserve(keys.size());
    for (const auto& [keycode, pressed] : keys) {
        // A smaller keycode would go negative and wrap to a huge quint32. Since all codes are
        // converted before any is posted, one bad code means nothing is sent, rather than a press
        // without its release.
        if (keycode < evdevOffset)
            return false;
        codes.emplace_back(quint32(keycode - evdevOffset), pressed);
    }
    return m_portal->postKeys(codes);
}

bool PortalKeyInjector::canRequestAccess() {
    const State state = m_portal->state();
    // A state still being checked counts as off here, as it does in reasonFor() and consent().
    // While the desktop is asking, a second request is not offered.
    return state == State::off || state == State::refused || state == State::checking;
}

void PortalKeyInjector::requestAccess() {
    if (m_defaults)
        m_defaults->setValue(wantedKey, true);
    m_portal->requestKeyboard();
}

std::optional<QString> PortalKeyInjector::accessNeeds() {
    if (m_portal->state() == State::unavailable)
        return std::nullopt;
    return needsFor(m_portal->keepsConsent());
}

QString PortalKeyInjector::needsFor(bool keepsConsent) {
    return keepsConsent
               ? QStringLiteral("Quorvel sends keys to the app in front; the desktop asks you once whether it may. "
                                "This desktop does not let Quorvel bring apps forward: a key or menu cue needs its "
                                "app in front already, or not yet running.")
               : QStringLiteral("Quorvel sends keys to the app in front; the desktop asks you each time Quorvel "
                                "starts whether it may. This desktop does not let Quorvel bring apps forward: a key "
                                "or menu cue needs its app in front already, or not yet running.");
}

KeyboardConsent PortalKeyInjector::consent() {
    switch (m_portal->state()) {
    case State::unavailable:
        return KeyboardConsent::none;
    case State::checking:
    case State::off:
        return KeyboardConsent::off;
    case State::asking:
        return KeyboardConsent::asking;
    case State::refused:
        return KeyboardConsent::refused;
    case State::on:
        return KeyboardConsent::given;
    }
    return KeyboardConsent::none;
}
