#pragma once

#include "Platform/SyntheticKeyboard.hpp"

// The stand-in used until Platform/Gui installs the session's keyboard (GuiKeyboard) and where there is no
// display: no keys can be sent, never permitted.
class NullKeyboard final : public SyntheticKeyboard {
public:
    std::optional<QString> unavailableReason() override { return noKeyboardReason(); }
    std::unique_ptr<KeyEvent> createKeyEvent(quint16, bool) override { return nullptr; }
    void sendToProcess(const KeyEvent&, pid_t) override {}
};
