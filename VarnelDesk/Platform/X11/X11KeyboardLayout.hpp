#pragma once

#include "Platform/Keys/KeyboardLayout.hpp"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <mutex>
#include <optional>

class QSocketNotifier;
struct xcb_connection_t;

// The X server's keyboard layout: the XKB keymap of the core keyboard and the group in use, read at start and again
// when the server tells that either changed (XKB events on a connection of its own, read on the thread that made
// it, which runs an event loop). current() from any thread.
class X11KeyboardLayout final : public QObject {
public:
    // The display as DISPLAY names it; empty for the default.
    explicit X11KeyboardLayout(const QByteArray& display);
    ~X11KeyboardLayout() override;

    // None where the server has no XKB extension or cannot be reached.
    std::optional<KeyboardLayout> current() const;
    // Called on the making thread after the layout changed.
    std::function<void()> changed;

private:
    void read();
    void onEvents();

    xcb_connection_t* m_connection = nullptr;
    qint32 m_device = -1;
    quint8 m_firstEvent = 0;
    QSocketNotifier* m_notifier = nullptr;
    mutable std::mutex m_mutex;
    std::optional<KeyboardLayout> m_layout;
};
