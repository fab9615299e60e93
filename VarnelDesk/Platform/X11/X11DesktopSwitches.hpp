#pragma once

#include "Platform/Backend/DesktopSwitches.hpp"
#include "Platform/X11/X11Connection.hpp"

#include <QByteArray>
#include <QSocketNotifier>

#include <cstdint>
#include <memory>
#include <optional>

// The window manager's current desktop (the root window's _NET_CURRENT_DESKTOP), watched on a connection of its own:
// selecting on the root with Qt's connection would replace the event mask Qt itself selected there. Posts switched()
// when the value changes, not when the manager sets the same one again nor when it first sets one.
class X11DesktopSwitches final : public DesktopSwitches {
public:
    explicit X11DesktopSwitches(const QByteArray& display);
    ~X11DesktopSwitches() override;

private:
    void takeEvents();
    // Whether an event that came says the property changed.
    bool propertyNotified();
    std::optional<std::uint32_t> currentDesktop() const;

    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::optional<std::uint32_t> m_desktop;
};
