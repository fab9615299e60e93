#pragma once

#include "Platform/Accessibility.hpp"

// The stand-in used until the accessibility bus is reached (Platform/Gui installs AtSpiAccessibility) and in tests
// without one: no control of other applications' menus and windows, never enabled.
class NullAccessibility : public Accessibility {
public:
    bool isEnabled() override { return false; }
    bool requestEnable() override { return false; }

    AccessibilityElementRef applicationElement(pid_t) override { return std::make_shared<AccessibilityElement>(); }
    void setMessagingTimeout(std::chrono::milliseconds) override {}
    AccessibilityValue attribute(const AccessibilityElementRef&, AccessibilityAttribute) override { return {}; }
    std::optional<pid_t> processIdentifier(const AccessibilityElementRef&) override { return std::nullopt; }
    std::optional<std::vector<AccessibilityAction>> actions(const AccessibilityElementRef&) override {
        return std::nullopt;
    }
    bool performAction(const AccessibilityElementRef&, AccessibilityAction) override { return false; }
};
