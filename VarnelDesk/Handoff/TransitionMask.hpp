#pragma once

#include "Platform/Clock.hpp"
#include "Runtime/Cancellation.hpp"
#include "Runtime/TaskHandle.hpp"

#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class TransitionTiming;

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
// A handoff reserves it with a token, shows it once in its configured phase and removes it as soon as ZEDI's exact
// output is confirmed underneath; the mask also removes itself at its lifetime. Calls with a token other than the
// current one do nothing, so a late call from an earlier handoff never touches a newer mask. Every step is marked
// in the reservation's trace. Main thread.
class TransitionMask {
public:
    // One shown mask, whatever the window technology.
    struct Surface {
        quint32 id = 0;                       // the window server's number of the mask window
        std::function<void()> order;          // brings it to the front
        std::function<void()> remove;         // takes it off screen and closes it
        std::function<QString()> observation; // a one-line state report
    };

    // Waits until the instant (or until the token is cancelled).
    using Sleep = std::function<QCoro::Task<SleepResult>(Instant, CancellationToken)>;
    // Makes the mask on a display; none when it cannot be verified there.
    using SurfaceFactory = std::function<std::optional<Surface>(quint32 display)>;
    using RemovalCallback = std::function<void(Instant removedAt)>;

    // By default it sleeps on the platform clock and shows makePanel()'s panels.
    explicit TransitionMask(Sleep sleep = {}, SurfaceFactory makeSurface = {});
    TransitionMask(const TransitionMask&) = delete;
    TransitionMask& operator=(const TransitionMask&) = delete;
    virtual ~TransitionMask();

    // Reserves the mask for one handoff; none (marked in `timing`) while another reservation holds it.
    std::optional<QUuid> begin(std::shared_ptr<TransitionTiming> timing, TransitionMaskLifetime lifetime,
                               RemovalCallback onRemoval = {});
    // Shows the mask on the display, once per reservation (a failed show is not retried), unless `caller` is
    // cancelled. The mask then removes itself at the reservation's lifetime.
    void show(const std::optional<QUuid>& token, quint32 display, TransitionMaskPhase phase,
              const CancellationToken& caller = {});
    // Marks the shown mask's state.
    void observe(const std::optional<QUuid>& token);
    // The shown mask's window number, so window-server samples can tell it from ZEDI's output.
    std::optional<quint32> windowID(const std::optional<QUuid>& token) const;
    // Removes the shown mask when ZEDI's output is ready underneath with ZEDI in front; true when it did.
    bool removeIfReady(const std::optional<QUuid>& token, bool outputReady, bool foregroundConfirmed);
    // Ends the reservation of this token (cancel() when it is the current one).
    void end(const std::optional<QUuid>& token, const QString& reason);
    // Unconditional removal: forgets the reservation and takes a shown mask down at once. Never fails.
    virtual void cancel(const QString& reason);

    // The default surface: a panel covering exactly `display`, which must be an active external display that
    // is neither the main nor a built-in one nor mirrored, overlapped by no other screen, on a machine that has
    // a built-in screen; its window must be found by its title. Otherwise none.
    static std::optional<Surface> makePanel(quint32 display);
    // The number of this process's one window titled `title` in the window server's list of all windows; none
    // when the list cannot be read or holds none or several.
    static std::optional<quint32> globalWindowID(const QString& title);

private:
    bool owns(const std::optional<QUuid>& token) const { return token && m_token && *token == *m_token; }
    void mark(const QString& label) const;
    void startDeadline(QUuid token, Instant deadline);

    Sleep m_sleep;
    SurfaceFactory m_makeSurface;
    TransitionMaskLifetime m_lifetime = TransitionMaskLifetime::ms700;
    std::optional<Instant> m_orderedAt;
    RemovalCallback m_onRemoval;
    TaskHandle m_deadline; // empty when no panel is up
    std::optional<QUuid> m_token;
    std::optional<Surface> m_surface;
    bool m_attempted = false;
    std::shared_ptr<TransitionTiming> m_timing;
    // Held weakly by the deadline task, which must not outlive the controller's use.
    std::shared_ptr<TransitionMask*> m_anchor;
};
