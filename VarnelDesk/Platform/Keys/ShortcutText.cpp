/*
 * Turns stored modifier flags and a key name into text such as "Ctrl+Shift+S", and decides whether
 * AltGr has to be held for a key. A recorded shortcut first loses its leading modifier symbols in
 * storedKey(). With a layout, a key stored as a single character is looked up by position and
 * shown as what it types there; otherwise the stored name goes through keyNames. The layout-aware
 * display() and flagsToSend() both ask usesLevel3(), so the text shown and the flags sent agree on
 * AltGr.
 */
#include "Platform/Keys/ShortcutText.hpp"

#include "Platform/Keys/KeyCodeTable.hpp"
#include "Platform/Keys/KeyboardLayout.hpp"
#include "Platform/Platform.hpp"
#include "Platform/SyntheticKeyboard.hpp"

#include <QStringList>

namespace {

struct KeyName {
    const char16_t* symbol; // the symbol a stored shortcut may name the key by, if any
    const char16_t* name;
};

// Linux names for the keys a shortcut or a menu may name by a symbol or a word.
constexpr KeyName keyNames[] = {
    {u"↩", u"Return"},  {u"⌅", u"Enter"},     {u"⇥", u"Tab"},      {u"⌫", u"Backspace"}, {u"⌦", u"Delete"},
    {u"⎋", u"Esc"},     {u"←", u"Left"},      {u"→", u"Right"},    {u"↑", u"Up"},        {u"↓", u"Down"},
    {u"⇞", u"Page Up"}, {u"⇟", u"Page Down"}, {u"↖", u"Home"},     {u"↘", u"End"},       {u"␣", u"Space"},
    {u" ", u"Space"},   {nullptr, u"Insert"}, {nullptr, u"Print"}, {nullptr, u"Pause"},  {nullptr, u"Menu"},
};

constexpr char16_t modifierSymbols[] = u"⌃⌥⇧⌘";

// Symbols must match exactly, names in any letter case: "PAGE DOWN" gives "Page Down". An unknown
// key comes back unchanged, which characterKeycode() uses to tell characters from named keys.
QString keyName(const QString& key) {
    for (const auto& entry : keyNames) {
        const QString name = QString::fromUtf16(entry.name);
        if ((entry.symbol && key == QString::fromUtf16(entry.symbol)) || key.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    }
    return key;
}

QString storedKey(const RecordedShortcut& shortcut) {
    const QString key = ShortcutText::keyOf(shortcut.displayName);
    // A name made up of modifier symbols alone, such as "⌘", leaves no key, so the whole name is
    // shown instead of an empty part after the last "+".
    return key.isEmpty() ? shortcut.displayName : key;
}

// The X keycode of a key stored by what it types (one character, not a word or a key symbol); none for the others.
std::optional<quint8> characterKeycode(const RecordedShortcut& shortcut) {
    const QString key = storedKey(shortcut);
    // Counted in code points, so a character outside the BMP, two QChars long, still counts as
    // one. "↩" is one character too, but keyName() changes it to "Return", which rules it out.
    if (key.toUcs4().size() != 1 || keyName(key) != key)
        return std::nullopt;
    for (const auto& entry : keyNames) {
        if (entry.symbol && key == QString::fromUtf16(entry.symbol))
            return std::nullopt;
    }
    return KeyCodeTable::x11Keycode(shortcut.key);
}

// What a key types as a shortcut names it: upper case, and nothing for what prints nothing.
QString printed(const QString& typed) {
    // One control, format or space character empties the whole text, and display() then falls back
    // to the stored name.
    for (const char32_t scalar : typed.toUcs4()) {
        const auto category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format || QChar::isSpace(scalar))
            return {};
    }
    // Upper case can be longer than what was typed ("ß" becomes "SS"); usesLevel3() converts the
    // stored key the same way, so the two still compare equal.
    return typed.toUpper();
}

} // namespace

QString ShortcutText::display(quint64 modifiers, const QString& key) {
    QStringList parts;
    if (modifiers & KeyCodeTable::controlFlag)
        parts.append(QStringLiteral("Ctrl"));
    if (modifiers & KeyCodeTable::altFlag)
        parts.append(QStringLiteral("Alt"));
    if (modifiers & KeyCodeTable::level3Flag)
        parts.append(QStringLiteral("AltGr"));
    if (modifiers & KeyCodeTable::shiftFlag)
        parts.append(QStringLiteral("Shift"));
    if (modifiers & KeyCodeTable::superFlag)
        parts.append(QStringLiteral("Super"));
    parts.append(keyName(key));
    return parts.join(QLatin1Char('+'));
}

QString ShortcutText::display(const RecordedShortcut& shortcut) {
    // The mask drops all but the four stored modifier bits, so AltGr cannot appear in this form.
    return display(shortcut.modifiers & KeyCodeTable::modifierMask, storedKey(shortcut));
}

QString ShortcutText::display(const RecordedShortcut& shortcut, const std::optional<KeyboardLayout>& layout) {
    const auto keycode = characterKeycode(shortcut);
    if (!layout || !keycode)
        return display(shortcut);
    const quint64 modifiers = shortcut.modifiers & KeyCodeTable::modifierMask;
    const bool level3 = usesLevel3(shortcut, *layout);
    const QString key = printed(layout->typed(*keycode, modifiers & KeyCodeTable::shiftFlag, level3));
    if (key.isEmpty())
        return display(shortcut);
    return display(level3 ? modifiers | KeyCodeTable::level3Flag : modifiers, key);
}

bool ShortcutText::usesLevel3(const RecordedShortcut& shortcut, const KeyboardLayout& layout) {
    const auto keycode = characterKeycode(shortcut);
    if (!keycode)
        return false;
    const bool shift = shortcut.modifiers & KeyCodeTable::shiftFlag;
    const QString key = storedKey(shortcut).toUpper();
    const QString withAltGr = printed(layout.typed(*keycode, shift, true));
    // AltGr counts only if it gives the stored character and the same key without it does not. On
    // a German layout the Q position types "@" with AltGr and "q" without, so a stored "@" needs
    // it and a stored "Q" does not.
    return !withAltGr.isEmpty() && withAltGr == key && printed(layout.typed(*keycode, shift, false)) != key;
}

QString ShortcutText::keyOf(const QString& displayName) {
    const QStringView symbols(modifierSymbols);
    qsizetype start = 0;
    // The four symbols are one UTF-16 unit each, so stepping by QChar is enough: for "⇧⌘S" the
    // loop stops at 2 and leaves "S".
    while (start < displayName.size() && symbols.contains(displayName.at(start)))
        ++start;
    return displayName.mid(start);
}

quint64 ShortcutText::flagsToSend(const RecordedShortcut& shortcut, const std::optional<KeyboardLayout>& layout) {
    // AltGr is added to the returned flags alone; the recorded shortcut stays as it was stored.
    if (layout && usesLevel3(shortcut, *layout))
        return shortcut.modifiers | KeyCodeTable::level3Flag;
    return shortcut.modifiers;
}

QString ShortcutText::displayHere(const RecordedShortcut& shortcut) {
    return display(shortcut, platform().syntheticKeyboard().layout());
}
