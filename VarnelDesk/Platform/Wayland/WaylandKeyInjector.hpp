#pragma once

#include "Platform/Backend/KeyInjector.hpp"
#include "Platform/Backend/WindowTracker.hpp"

#include <cstdint>
#include <memory>
#include <mutex>

class WaylandKeyboardLayout;
struct wl_display;
struct wl_registry;

// A Wayland connection of a keyboard's own, with its registry. A keyboard's connection derives from it, binds the
// globals it needs in bind() and releases them in its own destructor, before this one disconnects.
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

// What the Wayland keyboards share: a connection of their own made on first use (and again after the compositor
// dropped it), used under one lock from any thread, the reason it could not be made, the focused process read
// from the session's windows, and the compositor's layout. Made on a thread that runs an event loop.
class WaylandKeyInjector : public KeyInjector {
public:
    explicit WaylandKeyInjector(std::shared_ptr<WindowTracker> windows);
    ~WaylandKeyInjector() override;

    std::optional<QString> unavailableReason() final;
    std::optional<pid_t> focusedProcess() final;
    bool sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) final;
    std::optional<KeyboardLayout> layout() final;

protected:
    // Makes the connection unless a live one exists; false with the reason in `failure`. Called locked.
    virtual bool connectLocked(QString& failure) = 0;
    // Sends the keys on the live connection and waits until the compositor has them. Called locked.
    virtual bool sendLocked(const std::vector<std::pair<std::uint8_t, bool>>& keys) = 0;

private:
    std::shared_ptr<WindowTracker> m_windows;
    std::unique_ptr<WaylandKeyboardLayout> m_layout;
    std::mutex m_mutex;
    QString m_failure;
};
