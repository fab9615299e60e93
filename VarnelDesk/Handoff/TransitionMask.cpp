/*
 * Runs one mask window at a time through a reservation. begin() issues a token and stores the
 * trace, lifetime and removal callback; show() builds the surface, starts the deadline and orders
 * the window up. Early removal by removeIfReady(), an explicit end() and the deadline task lead to
 * cancel(), which clears the shared state, removes the window and then reports the removal. The
 * token, surface, order time and attempted flag have no lock, so they rely on main-thread use. The
 * default surface comes from makePanel(), which turns down a display it cannot verify.
 */
#include "Handoff/TransitionMask.hpp"

#include "Handoff/TransitionTiming.hpp"
#include "Platform/DisplayServer.hpp"
#include "Platform/MaskSurface.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Sleep.hpp"
#include "Runtime/MainThread.hpp"

#include <algorithm>
#include <limits>
#include <unistd.h>

namespace {

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

Instant now() {
    return platform().clock().now();
}

} // namespace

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
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point out a newly added phase.
    return {};
}

// Inverts title() by comparing with each listed phase, so the match is exact and case-sensitive:
// "Off" gives off, "off" gives none. Rewording a title therefore changes which text is recognised.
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

// Accepts exact values without rounding: 850 gives ms850, 900 gives none.
std::optional<TransitionMaskLifetime> transitionMaskLifetimeFromMilliseconds(int value) {
    for (const auto lifetime : allTransitionMaskLifetimes)
        if (milliseconds(lifetime) == value)
            return lifetime;
    return std::nullopt;
}

QString caseName(TransitionMaskLifetime lifetime) {
    return QStringLiteral("ms%1").arg(milliseconds(lifetime));
}

// An empty function for either argument selects the default. The anchor holds this object's
// address, which stays right because the class cannot be copied.
TransitionMask::TransitionMask(Sleep sleep, SurfaceFactory makeSurface)
    : m_sleep(sleep ? std::move(sleep)
                    : Sleep([](Instant deadline, CancellationToken token) { return sleepUntil(deadline, token); })),
      m_makeSurface(makeSurface ? std::move(makeSurface) : SurfaceFactory(&TransitionMask::makePanel)),
      m_anchor(std::make_shared<TransitionMask*>(this)) {}

// Asks a deadline wait in progress to stop. A task that wakes later finds the anchor expired,
// since it is destroyed with this object, and returns without using the pointer.
TransitionMask::~TransitionMask() {
    m_deadline.cancel();
}

void TransitionMask::mark(const QString& label) const {
    if (m_timing)
        m_timing->mark(label);
}

std::optional<QUuid> TransitionMask::begin(std::shared_ptr<TransitionTiming> timing, TransitionMaskLifetime lifetime,
                                           RemovalCallback onRemoval) {
    Q_ASSERT(isMainThread());
    // A refused caller gets the note in its own trace; the holder's token, trace and callback stay
    // as they were.
    if (m_token) {
        if (timing)
            timing->mark(QStringLiteral("Mask unavailable · another transition owns the mask"));
        return std::nullopt;
    }
    m_token = QUuid::createUuid();
    m_timing = std::move(timing);
    // Gives the new reservation its one show().
    m_attempted = false;
    m_lifetime = lifetime;
    m_onRemoval = std::move(onRemoval);
    mark(QStringLiteral("Configured mask maximum lifetime · %1 ms").arg(milliseconds(lifetime)));
    return m_token;
}

void TransitionMask::show(const std::optional<QUuid>& token, quint32 display, TransitionMaskPhase phase,
                          const CancellationToken& caller) {
    Q_ASSERT(isMainThread());
    // A cancelled caller returns before the attempt is counted, so the same token can still show
    // the mask later.
    if (!owns(token) || m_attempted || caller.isCancelled())
        return;
    // Set before the factory runs, so a refused display uses up the attempt too. The reservation
    // stays held until end() or cancel().
    m_attempted = true;
    auto surface = m_makeSurface(display);
    if (!surface) {
        mark(QStringLiteral("Mask skipped · audience display or panel could not be verified"));
        return;
    }
    m_surface = std::move(surface);
    mark(
        QStringLiteral("Mask created · display %1 · window %2 · %3").arg(display).arg(m_surface->id).arg(title(phase)));
    // The lifetime counts from just before ordering: with ms850 the deadline is this instant plus
    // 850 ms. The deadline starts before order(), so removal is already scheduled when the window
    // comes up.
    m_orderedAt = now();
    startDeadline(*m_token, *m_orderedAt + std::chrono::milliseconds(milliseconds(m_lifetime)));
    m_surface->order();
    mark(QStringLiteral("Mask ordered · ") + m_surface->observation());
}

// The task copies the token, deadline and sleep function, so the wait itself reads no member. It
// reaches the controller only through the weak anchor, once the wait is over.
void TransitionMask::startDeadline(QUuid token, Instant deadline) {
    std::weak_ptr<TransitionMask*> controller = m_anchor;
    m_deadline =
        TaskHandle::start([controller, token, deadline, sleep = m_sleep](CancellationToken cancelled) -> QCoro::Task<> {
            try {
                co_await sleep(deadline, cancelled);
            } catch (...) {
                // An interrupted or failed wait still ends in the checks below.
            }
            const auto anchor = controller.lock();
            if (cancelled.isCancelled() || !anchor)
                co_return;
            TransitionMask& self = **anchor;
            self.mark(QStringLiteral("Mask deadline callback · %1 ms after scheduled deadline")
                          .arg(TransitionTiming::milliseconds(now() - deadline)));
            // end() compares the captured token, so a task left from an earlier reservation cannot
            // remove a newer mask. For the current one, cancel() drops the handle of this very
            // task, which is why nothing follows the call.
            self.end(token, QStringLiteral("independent deadline"));
        });
}

void TransitionMask::observe(const std::optional<QUuid>& token) {
    // Without a trace the surface is not queried, as nobody would record the answer.
    if (owns(token) && m_surface && m_timing)
        mark(QStringLiteral("Mask observation · ") + m_surface->observation());
}

std::optional<quint32> TransitionMask::windowID(const std::optional<QUuid>& token) const {
    if (owns(token) && m_surface)
        return m_surface->id;
    return std::nullopt;
}

bool TransitionMask::removeIfReady(const std::optional<QUuid>& token, bool outputReady, bool foregroundConfirmed) {
    // windowID() covers both ownership and a shown surface, so a reservation that has not shown
    // its mask gives false and stays held.
    if (!outputReady || !foregroundConfirmed || !windowID(token))
        return false;
    mark(QStringLiteral("Underlying exact ZEDI output ready · ZEDI foreground confirmed"));
    end(token, QStringLiteral("underlying exact output ready"));
    return true;
}

void TransitionMask::end(const std::optional<QUuid>& token, const QString& reason) {
    if (owns(token))
        cancel(reason);
}

void TransitionMask::cancel(const QString& reason) {
    Q_ASSERT(isMainThread());
    m_token.reset();
    m_deadline.cancel();
    m_deadline = {};
    // Take the reservation's state first, so a removal callback that calls back in finds the mask free.
    auto surface = std::exchange(m_surface, std::nullopt);
    const auto orderedAt = std::exchange(m_orderedAt, std::nullopt);
    auto onRemoval = std::exchange(m_onRemoval, {});
    auto timing = std::exchange(m_timing, {});
    // A reservation that never got a surface ends here, with no removal marks and no callback. A
    // call with nothing reserved takes the same way out.
    if (!surface)
        return;
    const Instant removalStart = now();
    // Read before remove(), while the window can still report its state.
    if (timing)
        timing->mark(QStringLiteral("Mask before removal · ") + surface->observation());
    surface->remove();
    const Instant removed = now();
    // Ordered at 100 ms, removal begun at 640 and finished at 643 gives a lifetime of 543.0 ms and
    // a cleanup of 3.0 ms.
    if (timing) {
        timing->mark(QStringLiteral("Mask removed · %1 · actual lifetime %2 ms · cleanup %3 ms")
                         .arg(reason, TransitionTiming::milliseconds(removed - orderedAt.value_or(removed)),
                              TransitionTiming::milliseconds(removed - removalStart)));
    }
    // Runs last, with the instant taken right after remove() rather than the time of this call.
    if (onRemoval)
        onRemoval(removed);
}

// The display rules are checked before a panel is created. From then on, each failure has to close
// the panel before returning.
std::optional<TransitionMask::Surface> TransitionMask::makePanel(quint32 display) {
    const auto displays = platform().displayServer().displays();
    if (!displays)
        return std::nullopt;
    // Screens are the active displays.
    std::vector<DisplayInfo> screens;
    std::copy_if(displays->begin(), displays->end(), std::back_inserter(screens),
                 [](const DisplayInfo& screen) { return screen.isActive; });
    const auto target = std::find_if(screens.begin(), screens.end(),
                                     [display](const DisplayInfo& screen) { return screen.identifier == display; });
    if (target == screens.end() || target->isBuiltIn || target->isMirrored || target->isMain)
        return std::nullopt;
    if (std::none_of(screens.begin(), screens.end(), [](const DisplayInfo& screen) { return screen.isBuiltIn; }))
        return std::nullopt;
    const QRectF frame = target->bounds;
    // Screens that merely share an edge do not intersect: with one spanning x 0 to 1920, a
    // neighbour starting at 1920 passes and one starting at 1919 is refused.
    const bool overlapped = std::any_of(screens.begin(), screens.end(), [&](const DisplayInfo& screen) {
        return screen.identifier != display && screen.bounds.intersects(frame);
    });
    if (overlapped)
        return std::nullopt;

    // The random part makes the title unique, which lets globalWindowID() pick out this window by
    // title.
    const QString windowTitle =
        QStringLiteral("Quorvel audience mask ") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    std::shared_ptr<MaskPanel> panel = platform().maskSurface().createPanel(display, frame, windowTitle);
    if (!panel)
        return std::nullopt;
    if (panel->frame() != frame) {
        panel->close();
        return std::nullopt;
    }
    const auto number = globalWindowID(windowTitle);
    if (!number) {
        panel->close();
        return std::nullopt;
    }
    // Each function shares ownership of the panel, so it lives as long as a copy of one of them
    // does.
    return Surface{
        .id = *number,
        .order = [panel] { panel->show(); },
        .remove = [panel] { panel->close(); },
        .observation =
            [panel] {
                return QStringLiteral("ordered=%1 · on the current desktop=%2 · exposed=%3")
                    .arg(flag(panel->isVisible()), flag(panel->isOnCurrentDesktop()), flag(panel->isUnoccluded()));
            },
    };
}

std::optional<quint32> TransitionMask::globalWindowID(const QString& windowTitle) {
    const auto windows = platform().displayServer().windowList();
    if (!windows)
        return std::nullopt;
    const pid_t own = getpid();
    std::optional<quint32> found;
    int matches = 0;
    for (const auto& window : *windows) {
        // Larger numbers are skipped because the cast below would wrap them onto another window's
        // number: 4294967297 would become 1.
        if (window.ownerProcessIdentifier != own || window.title != windowTitle ||
            window.number > std::numeric_limits<quint32>::max())
            continue;
        ++matches;
        found = quint32(window.number);
    }
    // Two windows with the title give none, since nothing here tells which one is the mask.
    return matches == 1 ? found : std::nullopt;
}
