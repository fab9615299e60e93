#pragma once

#include "Platform/Wayland/WaylandKeyboard.hpp"

// Keys through KWin's fake input (org_kde_kwin_fake_input). KWin offers it only to a program whose desktop entry
// lists it in X-KDE-Wayland-Interfaces, which Quorvel's installed entry does, and asks no question. The keys pass
// through KWin's own keyboard, modifiers included.
class KWinFakeInput final : public WaylandKeyboard {
public:
    explicit KWinFakeInput(std::shared_ptr<WindowTracker> windows);

private:
    std::unique_ptr<WaylandKeyboardConnection> newConnection() const override;
};
