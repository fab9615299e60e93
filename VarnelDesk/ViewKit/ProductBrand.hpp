#pragma once

#include "ViewKit/State/ReceiverIconState.hpp"

#include <QPixmap>

// The brand's images, drawn by us: the artwork of the brand tile and the tray's status icons.
namespace ProductBrand {

// The artwork square at `size` device-independent pixels, for a light or dark background.
QPixmap artwork(int size, bool dark, qreal devicePixelRatio = 1.0);

// The tray icon for a receiver state, 23 × 18: the glyph (dimmed when stopped) in black ink for a light panel or
// white ink for a dark one, with a green dot while running and a red one on an error.
QPixmap statusIcon(ReceiverIconState state, bool dark, qreal devicePixelRatio = 1.0);

} // namespace ProductBrand
