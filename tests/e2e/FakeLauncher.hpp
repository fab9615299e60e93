#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// A desktop's launcher as the freedesktop startup notification protocol has one: it stamps a launch with the
// server's time of the user's click, begins the startup sequence on the root window ("new:") and watches there for
// the messages that end sequences. It also plays the window the user worked in before going to the launcher: a
// window of its own, which it gives the input focus.
class FakeLauncher {
public:
    explicit FakeLauncher(const QByteArray& display);
    ~FakeLauncher();
    FakeLauncher(const FakeLauncher&) = delete;
    FakeLauncher& operator=(const FakeLauncher&) = delete;

    bool isValid() const { return m_window != 0; }
    std::uint32_t window() const { return m_window; }

    // The server's time now: the time of a property change on its own window.
    std::uint32_t serverTime();
    // Gives its own window the input focus, at the server's time now.
    void takeFocus();
    // The window holding the input focus.
    std::uint32_t focus() const;

    // Begins a startup sequence ("new:") for a launch with this id.
    void announce(const QByteArray& id);
    // The startup notification messages broadcast on the root window since the last call, whole.
    std::vector<QByteArray> takeMessages();

    // A window's property as bytes (such as _NET_STARTUP_ID), or its first 32-bit value (_NET_WM_USER_TIME).
    std::optional<QByteArray> text(std::uint32_t window, const char* property) const;
    std::optional<std::uint32_t> value(std::uint32_t window, const char* property) const;

private:
    void readEvents();
    void handle(const xcb_generic_event_t& event);
    void broadcast(const QByteArray& message);

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_window = 0;
    std::uint32_t m_begin = 0;
    std::uint32_t m_more = 0;
    std::optional<std::uint32_t> m_lastPropertyTime;
    // Messages under way, by the window that identifies each, and those complete.
    std::map<std::uint32_t, QByteArray> m_partial;
    std::vector<QByteArray> m_messages;
};
