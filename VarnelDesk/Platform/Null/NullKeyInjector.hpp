#pragma once

#include "Platform/Backend/KeyInjector.hpp"

// The stand-in used on a Wayland session that offers no keyboard for other programs: nothing is sent, and it says
// why. Any thread.
class NullKeyInjector final : public KeyInjector {
public:
    std::optional<QString> unavailableReason() override {
        return QStringLiteral("Quorvel cannot send keys on this desktop: it offers no keyboard for other programs.");
    }
    std::optional<pid_t> focusedProcess() override { return std::nullopt; }
    bool sendKeys(const std::vector<std::pair<std::uint8_t, bool>>&) override { return false; }
};
