#pragma once

#include "Platform/KeyboardEvents.hpp"

#include <atomic>

// Event-posting permission that the test sets (permitted unless set).
class FakeKeyboardEvents final : public KeyboardEvents {
public:
    void setMayPostEvents(bool permitted) { m_permitted = permitted; }

    bool mayPostEvents() override { return m_permitted; }

private:
    std::atomic<bool> m_permitted{true};
};
