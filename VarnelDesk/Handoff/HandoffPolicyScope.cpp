/*
 * Keeps one non-owning pointer; the destructor clears it only if it still names the dying scope,
 * sparing a successor.
 */
#include "Handoff/HandoffPolicyScope.hpp"

namespace {
HandoffPolicyScope* runningScope = nullptr;
}

HandoffPolicyScope::~HandoffPolicyScope() {
    if (runningScope == this)
        runningScope = nullptr;
}

HandoffPolicyScope* HandoffPolicyScope::running() {
    return runningScope;
}

void HandoffPolicyScope::setRunning(HandoffPolicyScope* scope) {
    runningScope = scope;
}
