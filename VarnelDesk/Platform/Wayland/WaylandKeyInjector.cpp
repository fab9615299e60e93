/*
 * Guards a derived keyboard's connection and sending with one mutex, above a small Wayland
 * connection base that feeds announced globals to bind(). Asking for the unavailable reason or
 * sending keys first runs connectLocked(), so either call may make the connection. Layout and
 * focus are read without that mutex.
 */
#include "Platform/Wayland/WaylandKeyInjector.hpp"

#include "Platform/Wayland/WaylandKeyboardLayout.hpp"

#include <wayland-client.h>

WaylandConnection::~WaylandConnection() {
    // The registry is a proxy on the display, so it has to go before the disconnect.
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

bool WaylandConnection::connect() {
    m_display = wl_display_connect(nullptr);
    return m_display != nullptr;
}

void WaylandConnection::global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
    static_cast<WaylandConnection*>(data)->bind(name, interface, version);
}

bool WaylandConnection::bindGlobals() {
    static const wl_registry_listener listener{&WaylandConnection::global, &WaylandConnection::globalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    return roundtrip();
}

bool WaylandConnection::roundtrip() {
    return wl_display_roundtrip(m_display) >= 0;
}

bool WaylandConnection::isLive() const {
    return m_display && wl_display_get_error(m_display) == 0;
}

WaylandKeyInjector::WaylandKeyInjector(std::shared_ptr<WindowTracker> windows)
    : m_windows(std::move(windows)), m_layout(std::make_unique<WaylandKeyboardLayout>()) {
    // layoutChanged is looked up when the layout changes, so it may be set after construction.
    m_layout->changed = [this] {
        if (layoutChanged)
            layoutChanged();
    };
}

WaylandKeyInjector::~WaylandKeyInjector() = default;

std::optional<KeyboardLayout> WaylandKeyInjector::layout() {
    return m_layout->current();
}

std::optional<QString> WaylandKeyInjector::unavailableReason() {
    std::lock_guard lock(m_mutex);
    if (connectLocked(m_failure))
        return std::nullopt;
    // Copied out before the lock is released, so another thread's attempt cannot change it
    // meanwhile.
    return m_failure;
}

std::optional<pid_t> WaylandKeyInjector::focusedProcess() {
    return focusedProcessOf(m_windows.get());
}

bool WaylandKeyInjector::sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) {
    std::lock_guard lock(m_mutex);
    return connectLocked(m_failure) && sendLocked(keys);
}
