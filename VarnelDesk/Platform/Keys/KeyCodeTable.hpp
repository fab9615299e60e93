#pragma once

#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

// Stored shortcuts keep the key codes and modifier flags settings documents have always held, which name physical
// key positions of the ANSI layout (A = 0, S = 1, Return = 36, Escape = 53). On X11 the same positions are the evdev
// key codes plus 8 (the X keycodes of every current X server: A = 38, S = 39, Return = 36, Escape = 9); the keysym is
// what a US layout gives there. This is the one table of that correspondence; see KeyCodeTable.cpp for the rows.
//
// Modifier flags: Shift 0x20000 (X ShiftMask, Shift_L), Control 0x40000 (ControlMask, Control_L),
// Alt 0x80000 (Mod1Mask, Alt_L), Super 0x100000 (Mod4Mask, Super_L). Pure; any thread.
namespace KeyCodeTable {

struct Key {
    quint16 storedCode; // the stored virtual key code
    quint8 x11Keycode; // the X keycode at that position
    quint32 keysym;    // the US layout's keysym at that position
    const char* name;  // for people reading the table
};

inline constexpr quint64 shiftFlag = 0x20000;
inline constexpr quint64 controlFlag = 0x40000;
inline constexpr quint64 altFlag = 0x80000;
inline constexpr quint64 superFlag = 0x100000;
inline constexpr quint64 modifierMask = shiftFlag | controlFlag | altFlag | superFlag;
// AltGr (ISO_Level3_Shift) on a key event about to be sent, where the layout needs it for the key's character.
// Never stored: a stored shortcut keeps only the four bits above, which older settings files know.
inline constexpr quint64 level3Flag = quint64(1) << 32;

// Every row, one per physical key; no code, keycode or keysym appears twice.
std::span<const Key> keys();

// Stored code → the X keycode to press; none for a key X has no counterpart of.
std::optional<quint8> x11Keycode(quint16 storedCode);
// X keycode (a key event's native scan code) → stored code; none for a key without a counterpart.
std::optional<quint16> storedCode(quint32 x11Keycode);
// The same through the keysym (a key event's native virtual key), lower and upper case letters alike.
std::optional<quint16> storedCodeForKeysym(quint32 keysym);
std::optional<quint32> keysym(quint16 storedCode);

// The modifier flags of an X key event's state (Shift, Control, Mod1 = Alt, Mod4 = Super); other bits are dropped.
quint64 flagsFromX11State(quint32 state);
// The X state bits for modifier flags; bits outside the mask are dropped.
quint32 x11State(quint64 flags);
// The X keycodes of the left modifier keys to hold for these flags, in the order Control, Alt, Shift, Super.
std::vector<quint8> modifierKeycodes(quint64 flags);

} // namespace KeyCodeTable
