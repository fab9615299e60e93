#pragma once

#include "Platform/Pasteboard.hpp"

// The clipboard of the desktop session (QClipboard). Main thread.
class GuiClipboard final : public Pasteboard {
public:
    bool copyText(const QString& text) override;
};
