#include "Platform/Keys/KeyCodeTable.hpp"

#include <algorithm>
#include <array>

namespace {

using KeyCodeTable::Key;

// Stored code, X keycode (evdev + 8), US keysym, name. Keys of Japanese keyboards (Yen, Eisu, Kana, keypad comma)
// have no row. Insert has the stored code of the Help key it replaces on other keyboards; Num Lock has that of Clear.
constexpr Key table[] = {
    {0x00, 38, 0x0061, "A"},
    {0x01, 39, 0x0073, "S"},
    {0x02, 40, 0x0064, "D"},
    {0x03, 41, 0x0066, "F"},
    {0x04, 43, 0x0068, "H"},
    {0x05, 42, 0x0067, "G"},
    {0x06, 52, 0x007a, "Z"},
    {0x07, 53, 0x0078, "X"},
    {0x08, 54, 0x0063, "C"},
    {0x09, 55, 0x0076, "V"},
    {0x0A, 94, 0x003c, "ISO section (less)"},
    {0x0B, 56, 0x0062, "B"},
    {0x0C, 24, 0x0071, "Q"},
    {0x0D, 25, 0x0077, "W"},
    {0x0E, 26, 0x0065, "E"},
    {0x0F, 27, 0x0072, "R"},
    {0x10, 29, 0x0079, "Y"},
    {0x11, 28, 0x0074, "T"},
    {0x12, 10, 0x0031, "1"},
    {0x13, 11, 0x0032, "2"},
    {0x14, 12, 0x0033, "3"},
    {0x15, 13, 0x0034, "4"},
    {0x16, 15, 0x0036, "6"},
    {0x17, 14, 0x0035, "5"},
    {0x18, 21, 0x003d, "Equal"},
    {0x19, 18, 0x0039, "9"},
    {0x1A, 16, 0x0037, "7"},
    {0x1B, 20, 0x002d, "Minus"},
    {0x1C, 17, 0x0038, "8"},
    {0x1D, 19, 0x0030, "0"},
    {0x1E, 35, 0x005d, "Right bracket"},
    {0x1F, 32, 0x006f, "O"},
    {0x20, 30, 0x0075, "U"},
    {0x21, 34, 0x005b, "Left bracket"},
    {0x22, 31, 0x0069, "I"},
    {0x23, 33, 0x0070, "P"},
    {0x24, 36, 0xff0d, "Return"},
    {0x25, 46, 0x006c, "L"},
    {0x26, 44, 0x006a, "J"},
    {0x27, 48, 0x0027, "Quote"},
    {0x28, 45, 0x006b, "K"},
    {0x29, 47, 0x003b, "Semicolon"},
    {0x2A, 51, 0x005c, "Backslash"},
    {0x2B, 59, 0x002c, "Comma"},
    {0x2C, 61, 0x002f, "Slash"},
    {0x2D, 57, 0x006e, "N"},
    {0x2E, 58, 0x006d, "M"},
    {0x2F, 60, 0x002e, "Period"},
    {0x30, 23, 0xff09, "Tab"},
    {0x31, 65, 0x0020, "Space"},
    {0x32, 49, 0x0060, "Grave"},
    {0x33, 22, 0xff08, "Delete (Backspace)"},
    {0x35, 9, 0xff1b, "Escape"},
    {0x36, 134, 0xffec, "Right Super (Super_R)"},
    {0x37, 133, 0xffeb, "Super (Super_L)"},
    {0x38, 50, 0xffe1, "Shift"},
    {0x39, 66, 0xffe5, "Caps Lock"},
    {0x3A, 64, 0xffe9, "Alt (Alt_L)"},
    {0x3B, 37, 0xffe3, "Control"},
    {0x3C, 62, 0xffe2, "Right Shift"},
    {0x3D, 108, 0xffea, "Right Alt (Alt_R)"},
    {0x3E, 105, 0xffe4, "Right Control"},
    {0x40, 195, 0xffce, "F17"},
    {0x41, 91, 0xffae, "Keypad decimal"},
    {0x43, 63, 0xffaa, "Keypad multiply"},
    {0x45, 86, 0xffab, "Keypad plus"},
    {0x47, 77, 0xff7f, "Keypad clear (Num Lock)"},
    {0x48, 123, 0x1008ff13, "Volume up"},
    {0x49, 122, 0x1008ff11, "Volume down"},
    {0x4A, 121, 0x1008ff12, "Mute"},
    {0x4B, 106, 0xffaf, "Keypad divide"},
    {0x4C, 104, 0xff8d, "Keypad enter"},
    {0x4E, 82, 0xffad, "Keypad minus"},
    {0x4F, 196, 0xffcf, "F18"},
    {0x50, 197, 0xffd0, "F19"},
    {0x51, 125, 0xffbd, "Keypad equals"},
    {0x52, 90, 0xffb0, "Keypad 0"},
    {0x53, 87, 0xffb1, "Keypad 1"},
    {0x54, 88, 0xffb2, "Keypad 2"},
    {0x55, 89, 0xffb3, "Keypad 3"},
    {0x56, 83, 0xffb4, "Keypad 4"},
    {0x57, 84, 0xffb5, "Keypad 5"},
    {0x58, 85, 0xffb6, "Keypad 6"},
    {0x59, 79, 0xffb7, "Keypad 7"},
    {0x5A, 198, 0xffd1, "F20"},
    {0x5B, 80, 0xffb8, "Keypad 8"},
    {0x5C, 81, 0xffb9, "Keypad 9"},
    {0x60, 71, 0xffc2, "F5"},
    {0x61, 72, 0xffc3, "F6"},
    {0x62, 73, 0xffc4, "F7"},
    {0x63, 69, 0xffc0, "F3"},
    {0x64, 74, 0xffc5, "F8"},
    {0x65, 75, 0xffc6, "F9"},
    {0x67, 95, 0xffc8, "F11"},
    {0x69, 191, 0xffca, "F13"},
    {0x6A, 194, 0xffcd, "F16"},
    {0x6B, 192, 0xffcb, "F14"},
    {0x6D, 76, 0xffc7, "F10"},
    {0x6F, 96, 0xffc9, "F12"},
    {0x71, 193, 0xffcc, "F15"},
    {0x72, 118, 0xff63, "Help (Insert)"},
    {0x73, 110, 0xff50, "Home"},
    {0x74, 112, 0xff55, "Page up"},
    {0x75, 119, 0xffff, "Forward delete"},
    {0x76, 70, 0xffc1, "F4"},
    {0x77, 115, 0xff57, "End"},
    {0x78, 68, 0xffbf, "F2"},
    {0x79, 117, 0xff56, "Page down"},
    {0x7A, 67, 0xffbe, "F1"},
    {0x7B, 113, 0xff51, "Left arrow"},
    {0x7C, 114, 0xff53, "Right arrow"},
    {0x7D, 116, 0xff54, "Down arrow"},
    {0x7E, 111, 0xff52, "Up arrow"},
};

// X state bits.
constexpr quint32 shiftMask = 1u << 0;
constexpr quint32 controlMask = 1u << 2;
constexpr quint32 mod1Mask = 1u << 3;
constexpr quint32 mod4Mask = 1u << 6;

struct Modifier {
    quint64 flag;
    quint32 state;
    quint8 keycode; // the left key
};

// In the order they are pressed.
constexpr std::array<Modifier, 4> modifiers{{
    {KeyCodeTable::controlFlag, controlMask, 37},
    {KeyCodeTable::altFlag, mod1Mask, 64},
    {KeyCodeTable::shiftFlag, shiftMask, 50},
    {KeyCodeTable::superFlag, mod4Mask, 133},
}};

template <class Match> const Key* find(Match match) {
    const auto found = std::find_if(std::begin(table), std::end(table), match);
    return found == std::end(table) ? nullptr : &*found;
}

} // namespace

std::span<const Key> KeyCodeTable::keys() {
    return table;
}

std::optional<quint8> KeyCodeTable::x11Keycode(quint16 storedCode) {
    if (const Key* key = find([storedCode](const Key& k) { return k.storedCode == storedCode; }))
        return key->x11Keycode;
    return std::nullopt;
}

std::optional<quint16> KeyCodeTable::storedCode(quint32 x11Keycode) {
    if (const Key* key = find([x11Keycode](const Key& k) { return k.x11Keycode == x11Keycode; }))
        return key->storedCode;
    return std::nullopt;
}

std::optional<quint16> KeyCodeTable::storedCodeForKeysym(quint32 keysym) {
    // Latin capitals are the lower-case keysym minus 0x20.
    const quint32 lower = keysym >= 0x41 && keysym <= 0x5a ? keysym + 0x20 : keysym;
    if (const Key* key = find([lower](const Key& k) { return k.keysym == lower; }))
        return key->storedCode;
    return std::nullopt;
}

std::optional<quint32> KeyCodeTable::keysym(quint16 storedCode) {
    if (const Key* key = find([storedCode](const Key& k) { return k.storedCode == storedCode; }))
        return key->keysym;
    return std::nullopt;
}

quint64 KeyCodeTable::flagsFromX11State(quint32 state) {
    quint64 flags = 0;
    for (const Modifier& modifier : modifiers) {
        if (state & modifier.state)
            flags |= modifier.flag;
    }
    return flags;
}

quint32 KeyCodeTable::x11State(quint64 flags) {
    quint32 state = 0;
    for (const Modifier& modifier : modifiers) {
        if (flags & modifier.flag)
            state |= modifier.state;
    }
    return state;
}

std::vector<quint8> KeyCodeTable::modifierKeycodes(quint64 flags) {
    std::vector<quint8> keycodes;
    for (const Modifier& modifier : modifiers) {
        if (flags & modifier.flag)
            keycodes.push_back(modifier.keycode);
    }
    return keycodes;
}
