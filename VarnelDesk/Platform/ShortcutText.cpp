/*
 * Turns a shortcut recorded with the Mac's symbols into Linux wording such as "Ctrl+Shift+Return".
 * The modifiers come from the flag bits, and the key's name is looked up in keyNames once keyOf()
 * has stripped leading modifier symbols.
 */
#include "Platform/ShortcutText.hpp"

#include "Platform/KeyCodeTable.hpp"

#include <QStringList>

namespace {

struct KeyName {
    const char16_t* symbol; // the Mac's symbol for the key, if it has one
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

// Matches a symbol exactly or a name in any case, so "⎋" and "esc" both give "Esc". A key not in
// the table, such as "A", comes back unchanged.
QString keyName(const QString& key) {
    for (const auto& entry : keyNames) {
        const QString name = QString::fromUtf16(entry.name);
        if ((entry.symbol && key == QString::fromUtf16(entry.symbol)) || key.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    }
    return key;
}

} // namespace

// The parts have a fixed order whatever the key: control and shift with "↩" give
// "Ctrl+Shift+Return".
QString ShortcutText::display(quint64 modifiers, const QString& key) {
    QStringList parts;
    if (modifiers & KeyCodeTable::controlFlag)
        parts.append(QStringLiteral("Ctrl"));
    if (modifiers & KeyCodeTable::optionFlag)
        parts.append(QStringLiteral("Alt"));
    if (modifiers & KeyCodeTable::shiftFlag)
        parts.append(QStringLiteral("Shift"));
    if (modifiers & KeyCodeTable::commandFlag)
        parts.append(QStringLiteral("Super"));
    parts.append(keyName(key));
    return parts.join(QLatin1Char('+'));
}

QString ShortcutText::display(const RecordedShortcut& shortcut) {
    const QString key = keyOf(shortcut.displayName);
    // A display name of modifier symbols alone leaves no key, so it is then shown whole.
    return display(shortcut.modifiers, key.isEmpty() ? shortcut.displayName : key);
}

// Skips modifier symbols in any order, but only at the start: "⇧⌘A" gives "A".
QString ShortcutText::keyOf(const QString& displayName) {
    const QStringView symbols(modifierSymbols);
    qsizetype start = 0;
    while (start < displayName.size() && symbols.contains(displayName.at(start)))
        ++start;
    return displayName.mid(start);
}
