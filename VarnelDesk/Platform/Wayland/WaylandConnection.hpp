#pragma once

#include <cstdint>

struct wl_display;
struct wl_registry;

// A Wayland connection of its owner's own, with its registry. A connection derives from it, binds the globals it
// needs in bind() and releases them in its own destructor, before this one disconnects.
class WaylandConnection {
public:
    WaylandConnection() = default;
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;
    virtual ~WaylandConnection();

    // Connects to the compositor WAYLAND_DISPLAY names; false when it cannot be reached.
    bool connect();
    // Hands each global the compositor announces to bind(), in one roundtrip; false when that failed.
    bool bindGlobals();
    // Waits until the compositor has handled every request sent; false when the connection broke.
    bool roundtrip();
    // Connected, and not dropped by the compositor since.
    bool isLive() const;

    wl_display* display() const { return m_display; }
    wl_registry* registry() const { return m_registry; }

protected:
    virtual void bind(std::uint32_t name, const char* interface, std::uint32_t version) = 0;

private:
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
};
