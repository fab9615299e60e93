#pragma once

#include <QString>

#include <array>
#include <optional>

// The moment of a display handoff at which the audience mask may be shown.
enum class TransitionMaskPhase { off, activation, stop, recovery };

inline constexpr std::array allTransitionMaskPhases{TransitionMaskPhase::off, TransitionMaskPhase::activation,
                                                    TransitionMaskPhase::stop, TransitionMaskPhase::recovery};

// The display text of a phase ("Off", "ZEDI activation and output selection", ...).
QString title(TransitionMaskPhase phase);
std::optional<TransitionMaskPhase> transitionMaskPhaseFromTitle(const QString& title);
// The case name ("off", "activation", ...), as log and trace lines print enumeration values.
QString caseName(TransitionMaskPhase phase);

// The longest the mask stays up; the value is whole milliseconds.
enum class TransitionMaskLifetime { ms700 = 700, ms850 = 850, ms1000 = 1000, ms1200 = 1200, ms1500 = 1500 };

inline constexpr std::array allTransitionMaskLifetimes{TransitionMaskLifetime::ms700, TransitionMaskLifetime::ms850,
                                                       TransitionMaskLifetime::ms1000, TransitionMaskLifetime::ms1200,
                                                       TransitionMaskLifetime::ms1500};

constexpr int milliseconds(TransitionMaskLifetime lifetime) {
    return static_cast<int>(lifetime);
}
std::optional<TransitionMaskLifetime> transitionMaskLifetimeFromMilliseconds(int milliseconds);
QString caseName(TransitionMaskLifetime lifetime);

// The controller of the audience mask: one long-lived object that the model creates and lends to each handoff.
// Until the mask window is built this controller never shows anything, so cancelling only forgets the reservation.
class TransitionMask {
public:
    TransitionMask() = default;
    TransitionMask(const TransitionMask&) = delete;
    TransitionMask& operator=(const TransitionMask&) = delete;
    virtual ~TransitionMask() = default;

    // Unconditional removal: forgets the pending reservation and takes a shown mask down at once. Never fails.
    virtual void cancel(const QString& reason);
};
