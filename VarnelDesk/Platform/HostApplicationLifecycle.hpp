#pragma once

#include "Platform/ApplicationLifecycle.hpp"

// This desktop has no activation policy of its own: the policy is kept as state, always accepted, so the window
// rules behave as they would with a Dock. The application starts as an accessory (no main window yet).
class HostApplicationLifecycle final : public ApplicationLifecycle {
public:
    ActivationPolicy activationPolicy() const override { return m_policy; }
    bool setActivationPolicy(ActivationPolicy policy) override {
        m_policy = policy;
        return true;
    }
    bool isActive() const override { return m_active; }
    bool isHidden() const override { return false; }
    void activate() override {
        const bool changed = !m_active;
        m_active = true;
        if (changed && observer())
            observer()->applicationDidBecomeActive();
    }

private:
    ActivationPolicy m_policy = ActivationPolicy::accessory;
    bool m_active = false;
};
