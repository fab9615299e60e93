#pragma once

#include "VarnelCore/VisualAction.hpp"

#include <QString>

#include <optional>
#include <variant>

// The shortcut recorder's capture step, apart from its button: one key press (a virtual key code, the modifier
// flags and the characters the key types ignoring modifiers but Shift) becomes a shortcut, a cancellation
// (Escape) or a refusal with a beep.
namespace ShortcutCapture {

inline constexpr quint16 escapeKey = 53;
inline constexpr quint16 highestKey = 127;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;
inline constexpr quint64 command = 0x100000;

struct Cancel {
    bool operator==(const Cancel&) const = default;
};
struct Beep {
    bool operator==(const Beep&) const = default;
};
using Result = std::variant<Cancel, Beep, RecordedShortcut>;

Result onKey(quint16 keyCode, quint64 flags, const QString& characters);

// The stored name of a key that types nothing that names it ("↩", "F5", "Page Down", "Keypad 1"), by stored key code;
// none for keys named by their characters. The one table of key names: displays of a stored shortcut build on it.
std::optional<QString> keyName(quint16 keyCode);
// "⌃⌥⇧⌘" for the flags held, in that order.
QString modifierSymbols(quint64 flags);

} // namespace ShortcutCapture
