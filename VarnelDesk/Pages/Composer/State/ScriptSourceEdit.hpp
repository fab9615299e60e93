#pragma once

#include <QString>

// A stored script edited in Qt's plain-text view, which cannot hold every character: it turns a CR, a CRLF and a
// U+2029 into its own line break. Opening a script therefore writes nothing back, and an edit replaces only the
// characters the user changed, so every CR or paragraph separator elsewhere stays as stored. Pure.
namespace ScriptSourceEdit {

// The text the view holds for a stored script, its line breaks as "\n".
QString viewForm(const QString& stored);

// The stored script after an edit the view reports at `position` (in the view's text, as QTextDocument's
// contentsChange reports it), where `removed` characters of the view's text before became `inserted`.
QString apply(const QString& stored, qsizetype position, qsizetype removed, const QString& inserted);

} // namespace ScriptSourceEdit
