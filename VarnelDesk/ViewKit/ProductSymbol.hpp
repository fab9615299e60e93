#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

// Monochrome symbols by freedesktop icon name ("edit-copy", "view-grid", ...). The installed icon theme's symbolic
// form comes first, then a small drawing of our own for the names the application uses, then the theme's full-colour
// icon, then a plain placeholder shape, so a symbol never comes back empty. Each is drawn as a mask filled with the
// palette colour of its tone and state, decided when it is drawn: no symbol keeps a colour of its own. Status marks
// ("emblem-ok", "dialog-warning", "dialog-error", "dialog-information", "dialog-question") are always our drawings:
// themes draw them as a bulb or a "?" in a diamond that reads as a broken character.
namespace ProductSymbol {

// The brand's own glyph: a dot between radio waves.
inline constexpr const char* radioWaves = "quorvel-radio-waves";

// What a symbol's colour means. Only a meaning (an accent, a status) takes a colour of its own; everything else is
// drawn as the text beside it.
enum class Tone {
    text,      // the window's text colour
    secondary, // secondary text, for symbols that lead a field or a hint
    accent,    // the accent, where the symbol marks the page's own thing (its heading tile, a chosen row)
    success,
    warning,
    error,
    onAccent, // on an accent-filled control (a primary button)
};

// The colour of a symbol of `tone` drawn with `palette` in `mode`: disabled symbols take the disabled text colour,
// selected ones the highlighted text colour, whatever their tone.
QColor colour(Tone tone, const QPalette& palette, QIcon::Mode mode = QIcon::Normal);
// The symbol tinted with `colour`, drawn at `size` device-independent pixels for the given pixel ratio.
QPixmap pixmap(const QString& name, QSize size, const QColor& colour, qreal devicePixelRatio = 1.0);
// The symbol as an icon for a button, a menu entry or a list row: each time it is drawn it takes colour() of its tone
// in the palette of `owner` (the widget that shows it; the application's without one) and the mode it is drawn in.
QIcon icon(const QString& name, Tone tone, const QWidget* owner);
// True when a theme or our own drawing knows the name (the placeholder is not counted).
bool isKnown(const QString& name);

// Makes the theme lookup work on desktops that name no theme: Adwaita as the fallback. Called once at start-up.
void installThemeFallback();

} // namespace ProductSymbol
