#pragma once

#include "Platform/Backend/KeyInjector.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Platform/X11/X11KeyboardLayout.hpp"

#include <memory>

// Keys on an X11 desktop through the XTest extension, to the window that has the focus. X11 asks no consent for
// synthetic keys: what they need is a server that takes them. Any thread.
class XTestKeyInjector final : public KeyInjector {
public:
    explicit XTestKeyInjector(std::shared_ptr<const X11Desktop> desktop);

    std::optional<QString> unavailableReason() override;
    std::optional<pid_t> focusedProcess() override;
    bool sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) override;
    std::optional<KeyboardLayout> layout() override;

private:
    std::shared_ptr<const X11Desktop> m_desktop;
    const bool m_hasXTest;
    X11KeyboardLayout m_layout;
};
