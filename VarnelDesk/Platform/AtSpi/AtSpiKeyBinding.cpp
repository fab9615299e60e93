/*
 * Turns the shortcut text an item reports into a key name and a modifier mask. parse() picks the
 * text out of the binding and sends it to parseAccelerator() for the angle-bracket form or to
 * parseSequence() for the form joined by plus signs. Both peel modifiers off the front through
 * modifierBit() and pass what remains to keyName(), so the two forms share one set of key words.
 */
#include "Platform/AtSpi/AtSpiKeyBinding.hpp"

#include <QStringList>

namespace {

constexpr qint64 shiftBit = 1;
constexpr qint64 optionBit = 2;
constexpr qint64 controlBit = 4;
// Set while Command is absent, so masks start at 8 and Command takes the bit away: Ctrl+S has 12,
// Super+S has 0.
constexpr qint64 noCommandBit = 8;

// The mask bit a modifier name stands for: Command clears the no-Command bit; none for a modifier we do not send.
std::optional<qint64> modifierBit(QStringView name) {
    static const struct {
        const char* name;
        qint64 bit;
    } names[] = {{"ctrl", controlBit},   {"control", controlBit}, {"primary", controlBit}, {"ctl", controlBit},
                 {"shift", shiftBit},    {"alt", optionBit},      {"mod1", optionBit},     {"super", noCommandBit},
                 {"meta", noCommandBit}, {"mod4", noCommandBit}};
    for (const auto& entry : names) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.bit;
    }
    return std::nullopt;
}

// X keysym names (GTK) and Qt's key names for the keys a menu may name by a word.
QString keyName(const QString& key) {
    // Spellings must match exactly, case included, unlike the modifier names above.
    static const struct {
        const char* spelling;
        const char* name;
    } names[] = {
        {"space", "Space"},
        {"Return", "Return"},
        {"KP_Enter", "Enter"},
        {"Enter", "Enter"},
        {"Tab", "Tab"},
        {"ISO_Left_Tab", "Tab"},
        {"Backtab", "Tab"},
        {"BackSpace", "Backspace"},
        {"Backspace", "Backspace"},
        {"Delete", "Delete"},
        {"KP_Delete", "Delete"},
        {"Del", "Delete"},
        {"Escape", "Esc"},
        {"Esc", "Esc"},
        {"Insert", "Insert"},
        {"Ins", "Insert"},
        {"Page_Up", "Page Up"},
        {"Prior", "Page Up"},
        {"PgUp", "Page Up"},
        {"Page_Down", "Page Down"},
        {"Next", "Page Down"},
        {"PgDown", "Page Down"},
        {"Home", "Home"},
        {"End", "End"},
        {"Left", "Left"},
        {"Right", "Right"},
        {"Up", "Up"},
        {"Down", "Down"},
        {"Print", "Print"},
        {"Pause", "Pause"},
        {"Menu", "Menu"},
        {"plus", "+"},
        {"minus", "-"},
        {"equal", "="},
        {"comma", ","},
        {"period", "."},
        {"slash", "/"},
        {"backslash", "\\"},
        {"semicolon", ";"},
        {"colon", ":"},
        {"apostrophe", "'"},
        {"quotedbl", "\""},
        {"grave", "`"},
        {"asciitilde", "~"},
        {"bracketleft", "["},
        {"bracketright", "]"},
        {"braceleft", "{"},
        {"braceright", "}"},
        {"parenleft", "("},
        {"parenright", ")"},
        {"less", "<"},
        {"greater", ">"},
        {"question", "?"},
        {"exclam", "!"},
        {"at", "@"},
        {"numbersign", "#"},
        {"dollar", "$"},
        {"percent", "%"},
        {"asciicircum", "^"},
        {"ampersand", "&"},
        {"asterisk", "*"},
        {"underscore", "_"},
        {"bar", "|"},
    };
    for (const auto& entry : names) {
        if (key == QLatin1String(entry.spelling))
            return QString::fromLatin1(entry.name);
    }
    // Letters, digits and function keys such as "s" or "F4" are not in the table and pass through
    // as written, so a letter keeps its case.
    return key;
}

// "<Primary><Shift>s": modifiers in angle brackets, then the keysym name.
std::optional<AtSpiKeyBinding::Equivalent> parseAccelerator(QString text) {
    // For "<Primary><Shift>s" the mask goes from 8 to 12 to 13 and "s" remains. An unclosed
    // bracket or an unknown modifier gives up the whole text, since a shortcut with a modifier
    // dropped would be a different one.
    qint64 mask = noCommandBit;
    while (text.startsWith(QLatin1Char('<'))) {
        const qsizetype end = text.indexOf(QLatin1Char('>'));
        if (end < 0)
            return std::nullopt;
        const auto bit = modifierBit(QStringView(text).mid(1, end - 1));
        if (!bit)
            return std::nullopt;
        mask = *bit == noCommandBit ? mask & ~noCommandBit : mask | *bit;
        text = text.mid(end + 1);
    }
    if (text.isEmpty())
        return std::nullopt;
    return AtSpiKeyBinding::Equivalent{keyName(text), mask};
}

// "Ctrl+Shift+S", "Ctrl++": modifiers joined by "+", then the key; a sequence of several keys has no equivalent.
std::optional<AtSpiKeyBinding::Equivalent> parseSequence(QString text) {
    // The space matters: "Ctrl+K, Ctrl+S" is two keys, while "Ctrl+," is one, with the comma as
    // its key.
    if (text.contains(QLatin1String(", ")))
        return std::nullopt;
    qint64 mask = noCommandBit;
    // Ends at -1, when no plus is left, and at 0, where the plus is the key itself: "Ctrl++" has
    // its first plus at 4, which gives 12 and leaves "+".
    for (qsizetype plus = text.indexOf(QLatin1Char('+')); plus > 0; plus = text.indexOf(QLatin1Char('+'))) {
        const auto bit = modifierBit(QStringView(text).left(plus));
        if (!bit)
            break;
        mask = *bit == noCommandBit ? mask & ~noCommandBit : mask | *bit;
        text = text.mid(plus + 1);
    }
    if (text.isEmpty())
        return std::nullopt;
    return AtSpiKeyBinding::Equivalent{keyName(text), mask};
}

} // namespace

std::optional<AtSpiKeyBinding::Equivalent> AtSpiKeyBinding::parse(const QString& binding) {
    // GTK's three fields; the accelerator is the last.
    const QStringList fields = binding.split(QLatin1Char(';'));
    // Any other number of fields takes the binding whole, so "Ctrl+;", which splits in two, keeps
    // its semicolon. In the three-field form an empty last field means no shortcut, even when a
    // mnemonic is given.
    const QString text = (fields.size() == 3 ? fields[2] : binding).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text.startsWith(QLatin1Char('<')) ? parseAccelerator(text) : parseSequence(text);
}
