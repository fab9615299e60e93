#pragma once

#include "Platform/Keys/KeyboardLayout.hpp"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QSocketNotifier;

// The layout a Wayland compositor reads keys with: the keymap it hands its clients' keyboards, watched on a
// connection of its own on the making thread (which runs an event loop), so a new one is told at once; while it hands
// none (a seat without a keyboard), the session's configured layout (XKB_DEFAULT_LAYOUT and its siblings).
// current() from any thread.
class WaylandKeyboardLayout final : public QObject {
public:
    WaylandKeyboardLayout();
    ~WaylandKeyboardLayout() override;

    std::optional<KeyboardLayout> current() const;
    // Called on the making thread after the layout changed.
    std::function<void()> changed;

    struct Connection;

private:
    void onEvents();
    void take(std::optional<KeyboardLayout> layout);

    std::unique_ptr<Connection> m_connection;
    QSocketNotifier* m_notifier = nullptr;
    const std::optional<KeyboardLayout> m_configured;
    mutable std::mutex m_mutex;
    std::optional<KeyboardLayout> m_compositor;
};
