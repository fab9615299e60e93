#pragma once

#include "Platform/KeyboardEvents.hpp"

// Linux cannot post keyboard events to one chosen process: never permitted.
class HostKeyboardEvents final : public KeyboardEvents {
public:
    bool mayPostEvents() override { return false; }
    std::unique_ptr<KeyEvent> createKeyEvent(quint16, bool) override { return nullptr; }
    void postToProcess(const KeyEvent&, pid_t) override {}
};
