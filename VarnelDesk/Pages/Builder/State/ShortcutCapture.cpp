#include "Pages/Builder/State/ShortcutCapture.hpp"

#include <QChar>

namespace ShortcutCapture {

namespace {

struct KeyName {
    quint16 keyCode;
    const char* name;
};

// Keys that type nothing, or nothing that names them (the keypad types digits only with Num Lock on), by stored
// code. Every other key of KeyCodeTable is named by what it types; the keypad's Enter types a control character and
// stays refused.
constexpr KeyName keyNames[] = {
    // Return, Tab, Space, Delete, Forward Delete and the arrows
    {36, "↩"},
    {48, "⇥"},
    {49, "Space"},
    {51, "⌫"},
    {117, "⌦"},
    {123, "←"},
    {124, "→"},
    {125, "↓"},
    {126, "↑"},
    // F1 to F20
    {122, "F1"},
    {120, "F2"},
    {99, "F3"},
    {118, "F4"},
    {96, "F5"},
    {97, "F6"},
    {98, "F7"},
    {100, "F8"},
    {101, "F9"},
    {109, "F10"},
    {103, "F11"},
    {111, "F12"},
    {105, "F13"},
    {107, "F14"},
    {113, "F15"},
    {106, "F16"},
    {64, "F17"},
    {79, "F18"},
    {80, "F19"},
    {90, "F20"},
    // the navigation block
    {116, "Page Up"},
    {121, "Page Down"},
    {115, "Home"},
    {119, "End"},
    {114, "Insert"},
    // the keypad
    {82, "Keypad 0"},
    {83, "Keypad 1"},
    {84, "Keypad 2"},
    {85, "Keypad 3"},
    {86, "Keypad 4"},
    {87, "Keypad 5"},
    {88, "Keypad 6"},
    {89, "Keypad 7"},
    {91, "Keypad 8"},
    {92, "Keypad 9"},
    {65, "Keypad ."},
    {67, "Keypad *"},
    {69, "Keypad +"},
    {78, "Keypad -"},
    {75, "Keypad /"},
    {81, "Keypad ="},
    {71, "Num Lock"},
    // the sound keys
    {72, "Volume Up"},
    {73, "Volume Down"},
    {74, "Mute"},
};

} // namespace

std::optional<QString> keyName(quint16 keyCode) {
    for (const KeyName& key : keyNames) {
        if (key.keyCode == keyCode)
            return QString::fromUtf8(key.name);
    }
    return std::nullopt;
}

QString modifierSymbols(quint64 flags) {
    QString symbols;
    if (flags & control)
        symbols += QStringLiteral("⌃");
    if (flags & option)
        symbols += QStringLiteral("⌥");
    if (flags & shift)
        symbols += QStringLiteral("⇧");
    if (flags & command)
        symbols += QStringLiteral("⌘");
    return symbols;
}

Result onKey(quint16 keyCode, quint64 flags, const QString& characters) {
    if (keyCode == escapeKey)
        return Cancel{};
    if (keyCode > highestKey)
        return Beep{};
    const QString name = keyName(keyCode).value_or(characters.toUpper());
    if (name.isEmpty())
        return Beep{};
    for (const char32_t scalar : name.toUcs4()) {
        const auto category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return Beep{};
    }
    return RecordedShortcut{keyCode, flags & RecordedShortcut::allowedModifiers, modifierSymbols(flags) + name};
}

} // namespace ShortcutCapture
