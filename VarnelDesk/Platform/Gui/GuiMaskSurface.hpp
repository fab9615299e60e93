#pragma once

#include "Platform/MaskSurface.hpp"

// Mask panels as frameless black windows above everything else, never taking the focus or the pointer.
// Main thread.
class GuiMaskSurface final : public MaskSurface {
public:
    std::unique_ptr<MaskPanel> createPanel(quint32 displayIdentifier, const QString& title) override;
};
