#include "Handoff/TransitionMask.hpp"

QString title(TransitionMaskPhase phase) {
    switch (phase) {
    case TransitionMaskPhase::off:
        return QStringLiteral("Off");
    case TransitionMaskPhase::activation:
        return QStringLiteral("ZEDI activation and output selection");
    case TransitionMaskPhase::stop:
        return QStringLiteral("Presentation Stop");
    case TransitionMaskPhase::recovery:
        return QStringLiteral("Final output recovery");
    }
    return {};
}

std::optional<TransitionMaskPhase> transitionMaskPhaseFromTitle(const QString& text) {
    for (const auto phase : allTransitionMaskPhases)
        if (title(phase) == text)
            return phase;
    return std::nullopt;
}

QString caseName(TransitionMaskPhase phase) {
    switch (phase) {
    case TransitionMaskPhase::off:
        return QStringLiteral("off");
    case TransitionMaskPhase::activation:
        return QStringLiteral("activation");
    case TransitionMaskPhase::stop:
        return QStringLiteral("stop");
    case TransitionMaskPhase::recovery:
        return QStringLiteral("recovery");
    }
    return {};
}

std::optional<TransitionMaskLifetime> transitionMaskLifetimeFromMilliseconds(int value) {
    for (const auto lifetime : allTransitionMaskLifetimes)
        if (milliseconds(lifetime) == value)
            return lifetime;
    return std::nullopt;
}

QString caseName(TransitionMaskLifetime lifetime) {
    return QStringLiteral("ms%1").arg(milliseconds(lifetime));
}

void TransitionMask::cancel(const QString&) {}
