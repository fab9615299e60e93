/*
 * Simulates registering and unregistering a login item by switching a stored status, which a test
 * can also set directly, unless a failure text has been set for that operation.
 */
#pragma once

#include "Platform/LoginItems.hpp"

// A login item in memory with scripted failures.
class FakeLoginItems final : public LoginItems {
public:
    void setStatus(Status status) { m_status = status; }
    void setRegisterFailure(std::optional<QString> failure) { m_registerFailure = std::move(failure); }
    void setUnregisterFailure(std::optional<QString> failure) { m_unregisterFailure = std::move(failure); }

    Status status() override { return m_status; }
    std::optional<QString> registerMainApp() override {
        // A set failure leaves the status as it was and is returned on every call until cleared;
        // nullopt means success.
        if (!m_registerFailure)
            m_status = Status::enabled;
        return m_registerFailure;
    }
    std::optional<QString> unregisterMainApp() override {
        if (!m_unregisterFailure)
            m_status = Status::notRegistered;
        return m_unregisterFailure;
    }

private:
    Status m_status = Status::notRegistered;
    std::optional<QString> m_registerFailure;
    std::optional<QString> m_unregisterFailure;
};
