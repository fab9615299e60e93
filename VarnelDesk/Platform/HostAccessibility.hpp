#pragma once

#include "Platform/Accessibility.hpp"

// Linux offers no Accessibility control of other applications' menus and windows: never trusted.
class HostAccessibility final : public Accessibility {
public:
    bool isProcessTrusted() override { return false; }
    bool requestTrustWithPrompt() override { return false; }
};
