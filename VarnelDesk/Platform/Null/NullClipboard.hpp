#pragma once

#include "Platform/Pasteboard.hpp"

// The clipboard needs a screen; Platform/Gui supplies it (GuiPasteboard). Until then nothing is copied.
class HostPasteboard final : public Pasteboard {
public:
    bool copyText(const QString&) override { return false; }
};
