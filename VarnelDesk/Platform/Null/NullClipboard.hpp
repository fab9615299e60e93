#pragma once

#include "Platform/Pasteboard.hpp"

// The clipboard needs a screen; Platform/Gui supplies it (GuiClipboard). Until then nothing is copied.
class NullClipboard final : public Pasteboard {
public:
    bool copyText(const QString&) override { return false; }
};
