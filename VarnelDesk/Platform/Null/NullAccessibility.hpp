#pragma once

#include "Platform/Accessibility.hpp"

// The stand-in used until the accessibility bus is reached (Platform/Gui installs AtSpiAccessibility) and in tests
// without one: no control of other applications' menus and windows, never trusted.
class NullAccessibility : public Accessibility {
public:
    bool isProcessTrusted() override { return false; }
    bool requestTrustWithPrompt() override { return false; }

    AccessibilityElementRef applicationElement(pid_t) override { return std::make_shared<AccessibilityElement>(); }
    void setMessagingTimeout(std::chrono::milliseconds) override {}
    AccessibilityValue attribute(const AccessibilityElementRef&, const QString&) override { return {}; }
    std::optional<pid_t> processIdentifier(const AccessibilityElementRef&) override { return std::nullopt; }
    std::optional<QStringList> actionNames(const AccessibilityElementRef&) override { return std::nullopt; }
    bool performAction(const AccessibilityElementRef&, const QString&) override { return false; }
};
