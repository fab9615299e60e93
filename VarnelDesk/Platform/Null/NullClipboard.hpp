#pragma once

#include "Platform/Clipboard.hpp"

// The clipboard needs a screen; Platform/Gui supplies it (GuiClipboard). Until then nothing is copied.
class NullClipboard final : public Clipboard {
public:
    bool copyText(const QString&) override { return false; }
};
