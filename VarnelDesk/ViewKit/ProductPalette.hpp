#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// The application's colours as meanings. Each holds a light and a dark value; the one drawn is chosen at paint time
// from the lightness of the palette the widget paints with, so a scheme change redraws without recreating views.
namespace ProductPalette {

enum Colour {
    canvas,        // window and page backgrounds
    surface,       // card and panel backgrounds
    border,        // card and list outlines
    secondary,     // secondary text
    violetWash,    // icon tiles, the segmented control's background
    selection,     // selection highlights
    violet,        // accent glyphs and icons
    success,       // positive status
    warning,       // warning status
    error,         // error status
    attentionWash, // the Overview's attention area
    segmentTint,   // the accent fill: primary buttons, chosen segments, switches that are on, selected rows
    controlEdge,   // the edges of fields and buttons, switch tracks that are off, scroll bar thumbs
};

// Every pair of these colours that is drawn one on the other keeps WCAG contrast in both schemes: text 4.5:1, symbols,
// edges, tracks, thumbs and focus frames 3:1 (the palette test holds them to it).

// True when `palette` is a dark scheme (its window colour is darker than mid grey).
bool isDark(const QPalette& palette);
QColor color(Colour colour, bool dark);
QColor color(Colour colour, const QPalette& palette);
// The brand's blue accent.
QColor brandAccent(const QPalette& palette);

// For a list on a panel: the colour it fills its viewport with (its base) becomes the panel's surface in the scheme of
// `scheme` (the list's parent's palette). A list that fills its own viewport spares the panel beneath a redraw each
// time its rows change. Call again when the scheme changes.
void fillWithSurface(QWidget& list, const QPalette& scheme);

// A whole Qt palette built from these colours, the disabled group included.
QPalette palette(bool dark);

} // namespace ProductPalette
