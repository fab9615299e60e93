#include "Pages/Builder/State/ShortcutCapture.hpp"

#include <QChar>

namespace ShortcutCapture {

std::optional<QString> keyName(quint16 keyCode) {
    switch (keyCode) {
    case 36:
        return QStringLiteral("↩");
    case 48:
        return QStringLiteral("⇥");
    case 49:
        return QStringLiteral("Space");
    case 51:
        return QStringLiteral("⌫");
    case 117:
        return QStringLiteral("⌦");
    case 123:
        return QStringLiteral("←");
    case 124:
        return QStringLiteral("→");
    case 125:
        return QStringLiteral("↓");
    case 126:
        return QStringLiteral("↑");
    case 122:
        return QStringLiteral("F1");
    case 120:
        return QStringLiteral("F2");
    case 99:
        return QStringLiteral("F3");
    case 118:
        return QStringLiteral("F4");
    case 96:
        return QStringLiteral("F5");
    case 97:
        return QStringLiteral("F6");
    case 98:
        return QStringLiteral("F7");
    case 100:
        return QStringLiteral("F8");
    case 101:
        return QStringLiteral("F9");
    case 109:
        return QStringLiteral("F10");
    case 103:
        return QStringLiteral("F11");
    case 111:
        return QStringLiteral("F12");
    default:
        return std::nullopt;
    }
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
