#pragma once

#include "ViewKit/State/ReceiverIconState.hpp"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>

// The brand's images. The artwork and the glyph are the SVG drawings installed as the application's icons, so the
// window, the tray and the desktop's menus show one drawing.
namespace ProductBrand {

// The drawings, from the application's resources.
inline constexpr const char* artworkResource = ":/brand/artwork.svg";
// The artwork drawn by hand for 16 pixels, where the scaled one runs its waves and dot together.
inline constexpr const char* smallArtworkResource = ":/brand/artwork-16.svg";
inline constexpr int smallArtworkSize = 16;
inline constexpr const char* glyphResource = ":/brand/glyph.svg";
// The square sizes the desktop is given, in pixels: the installed icons and the windows' icon.
inline const QList<int> iconSizes{16, 22, 24, 32, 48, 64, 128, 256};

// The artwork at `pixels` × `pixels`.
QImage artworkImage(int pixels);
// The artwork square at `size` device-independent pixels.
QPixmap artwork(int size, qreal devicePixelRatio = 1.0);
// The artwork at every icon size, for the windows' title bars and the window list.
QIcon applicationIcon();

// The tray icon for a receiver state, 23 × 18: the glyph in black ink for a light panel or white ink for a dark one,
// ringed by the other ink so that it stays legible on a panel of either shade; struck through when stopped, with a
// green badge while running and a red one with an exclamation mark on an error.
QPixmap statusIcon(ReceiverIconState state, bool dark, qreal devicePixelRatio = 1.0);

} // namespace ProductBrand
