#pragma once

#include <QString>

#include <optional>

class SyntheticKeyboard;

// Keyboard control as Settings and the Overview name it: shown only where the desktop asks the user before keys may
// be sent, or cannot send them at all.
struct KeyboardControl {
    // How it stands, for the symbol and colour the page picks.
    enum class Standing { pending, good, attention, problem };

    QString status;
    Standing standing = Standing::pending;
    // Whether Turn On is offered: the desktop asks the user when pressed.
    bool canTurnOn = false;
    // What keys need on this desktop, or why they cannot be sent now.
    QString caption;
    // Keys can be sent now.
    bool keysAvailable = false;
    // The desktop asks the user first; such a desktop tells which app is in front only over the accessibility bus.
    bool asksFirst = false;
    // What a blocked key mapping says on the Overview; empty while keys can be sent.
    QString blockedDetail;
    // What a screen reader is told when keyboard control comes to this.
    QString announcement;

    bool operator==(const KeyboardControl&) const = default;

    // None where keys need nothing from the user and can be sent (X11, sway, KDE Plasma). Main thread.
    static std::optional<KeyboardControl> of(SyntheticKeyboard& keyboard);
};
