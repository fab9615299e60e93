#pragma once

#include "Platform/Accessibility.hpp"

#include <atomic>

// Accessibility trust that the test sets (not trusted unless set); counts the prompts.
class FakeAccessibility final : public Accessibility {
public:
    void setTrusted(bool trusted) { m_trusted = trusted; }
    int promptCount() const { return m_prompts; }

    bool isProcessTrusted() override { return m_trusted; }
    bool requestTrustWithPrompt() override {
        ++m_prompts;
        return m_trusted;
    }

private:
    std::atomic<bool> m_trusted{false};
    std::atomic<int> m_prompts{0};
};
