#pragma once

#include "Platform/ApplicationLifecycle.hpp"

#include "support/ScriptedAnswers.hpp"

#include <deque>
#include <functional>

// This application's place on a fake desktop. Policy changes are accepted unless a test queues refusals; like the
// platform, a policy change can deliver "became active" synchronously, from inside setActivationPolicy().
class FakeApplicationLifecycle final : public ApplicationLifecycle {
public:
    ActivationPolicy activationPolicy() const override { return policy; }
    bool setActivationPolicy(ActivationPolicy requested) override {
        ++policyChanges;
        const bool accepted = !takeFront(refusals, false);
        if (accepted)
            policy = requested;
        if (activatesOnPolicyChange)
            activate();
        if (duringPolicyChange)
            duringPolicyChange();
        return accepted;
    }
    bool isActive() const override { return active; }
    bool isHidden() const override { return hidden; }
    void activate() override {
        active = true;
        if (observer())
            observer()->applicationDidBecomeActive();
    }

    // The user hides or unhides the application.
    void hide() {
        hidden = true;
        if (observer())
            observer()->applicationDidHide();
    }
    void unhide() {
        hidden = false;
        if (observer())
            observer()->applicationDidUnhide();
    }

    ActivationPolicy policy = ActivationPolicy::accessory;
    bool active = false;
    bool hidden = false;
    bool activatesOnPolicyChange = false;
    std::function<void()> duringPolicyChange; // other notifications the platform delivers from inside the change
    std::deque<bool> refusals;                // true: the next change is refused
    int policyChanges = 0;
};
