#pragma once

#include "Platform/MaskSurface.hpp"

// Without a screen no panel can be shown; Platform/Gui supplies real ones (GuiMaskSurface).
class NullMaskSurface final : public MaskSurface {
public:
    std::unique_ptr<MaskPanel> createPanel(quint32 displayIdentifier, const QRectF& frame,
                                           const QString& title) override;
};
