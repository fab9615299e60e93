#pragma once

#include "Platform/SoftwareUpdater.hpp"

// An updater whose flags the test sets; counts the checks and puts the updater's questions to its delegate when the
// test asks.
class FakeSoftwareUpdater final : public SoftwareUpdater {
public:
    void setAvailable(bool available) { m_available = available; }
    void setCanCheckForUpdates(bool canCheck) { m_canCheck = canCheck; }
    void setSessionInProgress(bool inProgress) { m_session = inProgress; }
    int checkCount() const { return m_checks; }
    int startCount() const { return m_starts; }
    Delegate* delegate() const { return m_delegate; }

    // The updater's questions, as its scheduled check and its finished installation would ask them.
    std::optional<QString> askMayCheck() { return m_delegate ? m_delegate->mayPerformUpdateCheck() : std::nullopt; }
    bool askPostponeRelaunch() {
        return m_delegate && m_delegate->shouldPostponeRelaunch([this] { ++m_relaunches; });
    }
    int relaunchCount() const { return m_relaunches; }

    bool isAvailable() const override { return m_available; }
    void start(Delegate* delegate) override {
        ++m_starts;
        m_delegate = delegate;
    }
    bool isStarted() const override { return m_starts > 0; }
    bool canCheckForUpdates() const override { return m_available && m_canCheck; }
    bool sessionInProgress() const override { return m_session; }
    void checkForUpdates() override { ++m_checks; }

private:
    bool m_available = true;
    bool m_canCheck = true;
    bool m_session = false;
    int m_checks = 0;
    int m_starts = 0;
    int m_relaunches = 0;
    Delegate* m_delegate = nullptr;
};
