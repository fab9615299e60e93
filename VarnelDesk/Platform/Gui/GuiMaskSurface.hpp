#pragma once

#include "Platform/MaskSurface.hpp"

// Mask panels as frameless black windows above everything else, never taking the focus or the pointer. On Wayland
// each is a full-screen window on its output, the one way a client covers an output there. On X11
// they bypass the window manager, so they also stay above fullscreen windows and show on every desktop.
// Main thread.
class GuiMaskSurface final : public MaskSurface {
public:
    std::unique_ptr<MaskPanel> createPanel(quint32 displayIdentifier, const QRectF& frame,
                                           const QString& title) override;
};
