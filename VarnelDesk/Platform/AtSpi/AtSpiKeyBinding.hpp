#pragma once

#include <QString>

#include <optional>

// The shortcut of a menu item as the accessibility bus reports it, in the form the menu reader takes from any
// platform: a key and the menu modifier mask (1 Shift, 2 Option, 4 Control, 8 no Command key). GTK writes
// "<mnemonic>;<path>;<accelerator>" with accelerators such as "<Primary><Shift>s"; Qt writes "Ctrl+Shift+S". On
// X11 Ctrl is Control, Alt is Option and Super (Qt's Meta) is Command, as KeyCodeTable sends them. Pure; any thread.
namespace AtSpiKeyBinding {

struct Equivalent {
    QString key;      // one character ("s"), or a key name ("F4", "Page Down")
    qint64 modifiers; // the menu modifier mask

    bool operator==(const Equivalent&) const = default;
};

// None when the item has no shortcut, or one that is not a single key with known modifiers.
std::optional<Equivalent> parse(const QString& binding);

} // namespace AtSpiKeyBinding
