#pragma once

#include "Handoff/TransitionTiming.hpp"

#include <QUuid>

#include <memory>
#include <optional>

// The accessory activation policy lent to one display handoff, so that this program leaves the foreground while
// ZEDI is brought back. The shell's launch delegate implements it and registers itself as the running scope; the
// handoff reaches it only through running(). Main thread.
class HandoffPolicyScope {
public:
    virtual ~HandoffPolicyScope();

    // Takes the scoped policy for one handoff; none when another handoff holds it or the policy did not take.
    virtual std::optional<QUuid> beginHandoffPolicy(const std::shared_ptr<TransitionTiming>& timing) = 0;
    // The token is still held and the accessory policy is in force.
    virtual bool ownsHandoffPolicy(const QUuid& token) const = 0;
    // Gives the token back; true when the policy in force afterwards is the window-driven one.
    virtual bool endHandoffPolicy(const QUuid& token, const std::shared_ptr<TransitionTiming>& timing) = 0;
    // No token is held and the window-driven policy is in force.
    virtual bool normalPolicyRestored() const = 0;

    // The live scope, or null. Its owner (the launch delegate) registers it; a scope is unregistered when destroyed.
    static HandoffPolicyScope* running();
    static void setRunning(HandoffPolicyScope* scope);
};
