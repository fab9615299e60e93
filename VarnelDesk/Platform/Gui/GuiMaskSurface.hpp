#pragma once

#include "Platform/Backend/WindowTracker.hpp"
#include "Platform/MaskSurface.hpp"

#include <memory>

// Mask panels as frameless black windows above everything else, never taking the focus or the pointer. On Wayland
// each is a full-screen window on its output, the one way a client covers an output there; a compositor that gives
// a new full-screen window the keyboard focus (sway, KWin) has it taken back at once to the window that had it,
// through the compositor's windows. On X11 they bypass the window manager, so they also stay above fullscreen
// windows, show on every desktop and are never focused. Main thread.
class GuiMaskSurface final : public MaskSurface {
public:
    // With the compositor's windows on Wayland; null where there are none (X11, or none can be read).
    explicit GuiMaskSurface(std::shared_ptr<WindowTracker> windows = nullptr);
    ~GuiMaskSurface() override;

    std::unique_ptr<MaskPanel> createPanel(quint32 displayIdentifier, const QRectF& frame,
                                           const QString& title) override;

private:
    std::shared_ptr<WindowTracker> m_windows;
};
