#pragma once

#include "Platform/Clipboard.hpp"

// The clipboard of the desktop session (QClipboard). Main thread.
class GuiClipboard final : public Clipboard {
public:
    bool copyText(const QString& text) override;
};
