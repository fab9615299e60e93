#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// Monochrome symbols by freedesktop icon name ("edit-copy", "view-grid", ...). The installed icon theme's symbolic
// form comes first, then a small drawing of our own for the names the application uses, then the theme's full-colour
// icon, then a plain placeholder shape, so a symbol never comes back empty. Each is tinted with one colour.
namespace ProductSymbol {

// The brand's own glyph: a dot between radio waves.
inline constexpr const char* radioWaves = "quorvel-radio-waves";

// The symbol tinted with `colour`, drawn at `size` device-independent pixels for the given pixel ratio.
QPixmap pixmap(const QString& name, QSize size, const QColor& colour, qreal devicePixelRatio = 1.0);
// The same as an icon with normal and disabled forms (the disabled one at 40 % opacity).
QIcon icon(const QString& name, const QColor& colour, QSize size = QSize(16, 16), qreal devicePixelRatio = 1.0);
// True when a theme or our own drawing knows the name (the placeholder is not counted).
bool isKnown(const QString& name);

// Makes the theme lookup work on desktops that name no theme: Adwaita as the fallback. Called once at start-up.
void installThemeFallback();

} // namespace ProductSymbol
