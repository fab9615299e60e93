#pragma once

#include "Platform/HostAccessibility.hpp"

class KeyboardEvents;

// X11 asks no consent for synthetic input: the process is trusted when it can post keyboard events (XTest). No
// element tree of other applications exists, so menus and windows read as missing, and each caller fails with
// its own sentence.
class GuiAccessibility final : public HostAccessibility {
public:
    explicit GuiAccessibility(KeyboardEvents& keyboard) : m_keyboard(keyboard) {}

    bool isProcessTrusted() override;
    bool requestTrustWithPrompt() override { return isProcessTrusted(); }

private:
    KeyboardEvents& m_keyboard;
};
