/*
 * Opens a client connection to the compositor and passes each global it announces to the derived
 * class's bind(). connect() must succeed before bindGlobals() or roundtrip(), which use the
 * display unchecked.
 */
#include "Platform/Wayland/WaylandConnection.hpp"

#include <wayland-client.h>

WaylandConnection::~WaylandConnection() {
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
    // libwayland keeps this pointer rather than a copy, so the listener has to outlive the call.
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
