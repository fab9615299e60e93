#pragma once

#include <QString>

#include <optional>

// A stored script as the editor shows it: as the approval views do, only a line feed breaks a line, and every
// character they name with a marker (a CR, a no-break space, a zero-width or bidirectional mark, a line separator ...)
// shows as one visible stand-in in its place, so no text hides behind a break that is not one or a blank. Tabs show as
// tabs. Opening a script writes nothing back, and an edit replaces only the characters the user changed, so every
// character shown by a stand-in stays as stored. Pure.
namespace ScriptSourceEdit {

// The stand-in for a stored character, or none when it shows as itself: "⏎" for a CR, "⍽" for a no-break space, "⬚"
// for another control character, "◌" for every other invisible mark.
std::optional<QChar> standIn(char32_t character);
// Whether the editor's character is one of the stand-ins.
bool isStandIn(QChar character);

// The text the view holds for a stored script.
QString viewForm(const QString& stored);

// The stored script after an edit the view reports at `position` (in the view's text, as QTextDocument's
// contentsChange reports it), where `removed` characters of the view's text before became `inserted`.
QString apply(const QString& stored, qsizetype position, qsizetype removed, const QString& inserted);

} // namespace ScriptSourceEdit
