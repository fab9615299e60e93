#pragma once

#include "Platform/SoftwareUpdater.hpp"

// An updater whose flags the test sets; counts the checks.
class FakeSoftwareUpdater final : public SoftwareUpdater {
public:
    void setAvailable(bool available) { m_available = available; }
    void setCanCheckForUpdates(bool canCheck) { m_canCheck = canCheck; }
    int checkCount() const { return m_checks; }

    bool isAvailable() const override { return m_available; }
    bool canCheckForUpdates() const override { return m_available && m_canCheck; }
    void checkForUpdates() override { ++m_checks; }

private:
    bool m_available = true;
    bool m_canCheck = true;
    int m_checks = 0;
};
