#pragma once

#include <QList>
#include <QString>

#include <optional>

// A script as the interpreter reads it, for every view that asks to approve one. Only a line feed ends a line (a
// lone CR, U+2028 or U+2029 does not, for /bin/sh), and every character that shows as nothing or as something else
// (controls, tabs, no-break and zero-width spaces, bidirectional controls, other invisible marks) becomes a marker
// naming it, so no text can hide behind a line break that is not one, a blank, or text drawn in another order.
namespace ScriptText {

struct Piece {
    QString text;     // what is drawn: the script's own text, or a marker's name ("CR", "U+2066")
    QString original; // a marker's character; empty for the script's own text
    bool isMarker() const { return !original.isEmpty(); }
    bool operator==(const Piece&) const = default;
};

using Line = QList<Piece>;

// The name shown for a character that must not be drawn as itself; none for one drawn as it is.
std::optional<QString> markerName(char32_t character);

// The source's lines (split at line feeds only), each as runs of plain text and markers.
QList<Line> lines(const QString& source);

// Whether the source holds any character a marker stands for.
bool hasMarkers(const QString& source);

} // namespace ScriptText
