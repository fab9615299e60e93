/*
 * Records the ZEDI process when a presentation starts and brings it to the front when the
 * presentation stops, hiding Keynote on the way. preparePresentationStart() stores a handle, PID
 * and start time; resolveZEDI() checks that record before using the PID again, and activate() or
 * requestExperimentalActivation() raises the result. activate() waits first, then makes up to four
 * attempts and gives up once another application has taken the front. Two variables carry state
 * between calls: the remembered process, and the Keynote instance that unhideKeynote() can bring
 * back.
 */
#include "Handoff/ZEDIForeground.hpp"

#include "Platform/Platform.hpp"
#include "Platform/Sleep.hpp"
#include "Runtime/MainThread.hpp"

#include <QStringList>

#include <unistd.h>

using namespace std::chrono_literals;

namespace ZEDIForeground {

namespace {

// The two halves complement each other: the identity shows whether the PID still means the same
// process, and the handle can stand in when a lookup by PID finds nothing usable.
struct RememberedZEDI {
    RunningApplicationRef app; // retained: it reports isTerminated() once the process is gone
    ZEDIProcessIdentity identity;
};

// Main thread only.
std::optional<RememberedZEDI> rememberedZEDI;
// The instance last asked to hide. unhideKeynote() empties it, so a hide is undone at most once.
RunningApplicationRef hiddenKeynote;

// The first wait runs once and the second after each attempt, so activate() sleeps for at most
// about 400 + 4 × 350 = 1800 ms. The trace and log texts repeat 400, 350 and 4 as literals and
// have to change along with these constants.
constexpr auto preActivationWait = 400ms;
constexpr auto attemptWait = 350ms;
constexpr int attempts = 4;

const QString cancelledText = QStringLiteral("The foreground handoff was cancelled.");

Applications& applications() {
    return platform().applications();
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A null trace is accepted, so activate() can run without one.
void mark(TransitionTiming* timing, const QString& label) {
    if (timing)
        timing->mark(label);
}

void write(const LogFunction& log, const QString& line) {
    if (log)
        log(line);
}

// A null application matches nothing, so the result of activeApplication() can be passed in
// unchecked.
bool hasBundleIdentifier(const RunningApplicationRef& application, const QString& bundleIdentifier) {
    return application && application->desktopEntryId() == bundleIdentifier;
}

// Keynote is out of the audience's way when it is not there, hidden or gone.
bool isOutOfTheWay(const RunningApplicationRef& keynote) {
    return !keynote || keynote->isMinimized() || keynote->isTerminated();
}

// The desktop decides whether the front is handed over; forcing past the application in front is not wanted.
constexpr RaiseOptions zediRaiseOptions{.allWindows = true};

} // namespace

// Null is accepted, so log lines can describe a lookup that found nothing.
QString describe(const RunningApplicationRef& application) {
    if (!application)
        return QStringLiteral("unavailable");
    const QString bundle = application->desktopEntryId();
    // One arg() call, so that a '%' in an identifier is never taken for a marker.
    return QStringLiteral("%1 PID %2, terminated=%3")
        .arg(bundle.isEmpty() ? QStringLiteral("?") : bundle, QString::number(application->processIdentifier()),
             flag(application->isTerminated()));
}

// Tries the active application, then the running list, then the lookup by identifier, and stops at
// the first match that has not terminated. Terminated matches are gathered only to explain a
// failure; one that both lists return appears twice in that text.
Discovery discover(const QString& bundleIdentifier) {
    Applications& ws = applications();
    if (const auto front = ws.activeApplication();
        hasBundleIdentifier(front, bundleIdentifier) && !front->isTerminated())
        return {front, QStringLiteral("foreground")};

    QStringList seen;
    for (const auto& application : ws.runningApplications()) {
        if (!hasBundleIdentifier(application, bundleIdentifier))
            continue;
        if (!application->isTerminated())
            return {application, QStringLiteral("workspace inventory")};
        seen.append(describe(application));
    }
    for (const auto& application : ws.runningApplications(bundleIdentifier)) {
        if (!application)
            continue;
        if (!application->isTerminated())
            return {application, QStringLiteral("bundle lookup")};
        seen.append(describe(application));
    }
    return {nullptr, seen.isEmpty() ? QStringLiteral("workspace and bundle lookups returned no match")
                                    : seen.join(QStringLiteral("; "))};
}

// The application must not be null. The start time can be absent, and such an identity can later
// not be revalidated by resolveZEDI().
ZEDIProcessIdentity identity(const RunningApplicationRef& application) {
    const pid_t pid = application->processIdentifier();
    const QString bundle = application->desktopEntryId();
    return {pid, bundle.isEmpty() ? QStringLiteral("?") : bundle, applications().processStartMicroseconds(pid)};
}

std::optional<qint32> preparePresentationStart(const LogFunction& log) {
    Q_ASSERT(isMainThread());
    const Discovery found = discover(zediBundleIdentifier);
    // Cleared before the result is looked at, so a failed discovery does not leave the process of
    // an earlier presentation remembered.
    rememberedZEDI.reset();
    if (found.application)
        rememberedZEDI = RememberedZEDI{found.application, identity(found.application)};
    // A process without a start time is still remembered and its PID returned; the log line tells
    // the two cases apart.
    const bool recorded = rememberedZEDI && rememberedZEDI->identity.startMicroseconds.has_value();
    write(log, QStringLiteral("Start discovery · %1 · %2 · process start identity %3")
                   .arg(found.detail, describe(found.application),
                        recorded ? QStringLiteral("recorded") : QStringLiteral("unavailable")));
    if (!found.application)
        return std::nullopt;
    return found.application->processIdentifier();
}

// With requiringCapturedIdentity, only the process captured at the start can be returned;
// otherwise a failed check falls back to a fresh discovery. The remembered record is never updated
// here, so each call checks against the same capture.
Discovery resolveZEDI(bool requiringCapturedIdentity) {
    Q_ASSERT(isMainThread());
    if (!rememberedZEDI) {
        if (requiringCapturedIdentity)
            return {nullptr, QStringLiteral("no captured PID")};
        const Discovery found = discover(zediBundleIdentifier);
        return {found.application,
                QStringLiteral("no captured PID · %1 · %2").arg(found.detail, describe(found.application))};
    }

    Applications& ws = applications();
    const ZEDIProcessIdentity& remembered = rememberedZEDI->identity;
    const RunningApplicationRef lookedUp = ws.runningApplication(remembered.pid);
    const std::optional<quint64> currentStart = ws.processStartMicroseconds(remembered.pid);
    // When the lookup gives no identifier, the remembered one is used, which leaves the decision
    // to the start time.
    QString currentBundle = lookedUp ? lookedUp->desktopEntryId() : QString();
    if (currentBundle.isEmpty())
        currentBundle = remembered.bundleIdentifier;

    // PIDs are reused, so the start time decides: PID 4200 captured with start 1000000 and now
    // showing 7000000 is another process. The has_value() test is needed because two empty
    // optionals compare equal and would pass as a match.
    const bool revalidated = currentBundle == remembered.bundleIdentifier && currentStart.has_value() &&
                             remembered.startMicroseconds == currentStart;
    if (revalidated) {
        if (hasBundleIdentifier(lookedUp, zediBundleIdentifier) && !lookedUp->isTerminated())
            return {lookedUp, QStringLiteral("captured PID revalidated · %1").arg(describe(lookedUp))};
        // The start time has shown that the process is the same one, so a missing or terminated
        // lookup result does not rule out the handle kept since the capture.
        if (!rememberedZEDI->app->isTerminated())
            return {rememberedZEDI->app,
                    QStringLiteral("retained handle and matching process start identity · PID lookup %1")
                        .arg(describe(lookedUp))};
    }

    QString failure;
    // The reasons go from definite to vague. A different process is reported only when both start
    // times are known; a missing time or a changed identifier ends in the last message.
    if (ws.processExistence(remembered.pid) == ProcessExistence::noSuchProcess)
        failure = QStringLiteral("captured PID %1 no longer exists").arg(remembered.pid);
    else if (remembered.startMicroseconds && currentStart && *remembered.startMicroseconds != *currentStart)
        failure = QStringLiteral("captured PID %1 now belongs to a different process").arg(remembered.pid);
    else
        failure = QStringLiteral("captured PID %1 could not be validated · PID lookup %2 · retained %3")
                      .arg(remembered.pid)
                      .arg(describe(lookedUp), describe(rememberedZEDI->app));

    if (requiringCapturedIdentity)
        return {nullptr, failure};
    const Discovery found = discover(zediBundleIdentifier);
    return {found.application,
            QStringLiteral("%1 · fallback: %2 · %3").arg(failure, found.detail, describe(found.application))};
}

// Insists on the captured process, so a ZEDI launched after the capture is not picked up.
RunningApplicationRef experimentalTarget(TransitionTiming& timing) {
    const Discovery resolved = resolveZEDI(true);
    timing.mark(QStringLiteral("ZEDI discovery · %1").arg(resolved.detail));
    return resolved.application;
}

// Allows activation only while ZEDI, the presenter or this process is in front. With no active
// application the answer is no.
bool experimentMayActivate(const RunningApplicationRef& zedi, const QString& presenterID) {
    Q_ASSERT(isMainThread());
    if (!zedi || zedi->isTerminated())
        return false;
    const auto front = applications().activeApplication();
    if (!front)
        return false;
    return front->processIdentifier() == zedi->processIdentifier() || hasBundleIdentifier(front, presenterID) ||
           front->processIdentifier() == getpid();
}

void requestExperimentalActivation(const RunningApplicationRef& zedi, const QString& presenterID, bool afterStop,
                                   TransitionTiming& timing) {
    if (!experimentMayActivate(zedi, presenterID))
        return;
    Applications& ws = applications();
    if (afterStop) {
        const Discovery presenter = discover(presenterID);
        if (presenter.application && !presenter.application->isTerminated() && !presenter.application->isMinimized()) {
            const bool accepted = ws.hide(presenter.application);
            timing.mark(QStringLiteral("Post-Stop Impress editor hide requested · accepted=%1").arg(flag(accepted)));
            // Recorded whether or not the hide was accepted; unhideKeynote() acts only if the
            // instance is minimized by then.
            hiddenKeynote = presenter.application;
        }
    }
    // Read again because the hide may have moved the focus. If ZEDI is already in front, no raise
    // is requested.
    const auto front = ws.activeApplication();
    if ((!front || front->processIdentifier() != zedi->processIdentifier()) && !zedi->isTerminated()) {
        const bool accepted = ws.raise(zedi, zediRaiseOptions);
        timing.mark(QStringLiteral("ZEDI activation requested · accepted=%1 · after Stop=%2")
                        .arg(flag(accepted), flag(afterStop)));
    }
}

// Returns nothing on success and a message on failure or cancellation. The trace, log function and
// token are taken by value, because the coroutine still uses them after its waits.
QCoro::Task<std::optional<QString>> activate(std::shared_ptr<TransitionTiming> timingRef, LogFunction log,
                                             CancellationToken token) {
    Q_ASSERT(isMainThread());
    TransitionTiming* timing = timingRef.get();
    Applications& ws = applications();

    // Taken before the first wait as the baseline: this application may stay in front without
    // counting as a takeover.
    RunningApplicationRef initialForeground = ws.activeApplication();
    pid_t initialPid = initialForeground ? initialForeground->processIdentifier() : 0;

    const Discovery keynoteFound = discover(keynoteBundleIdentifier);
    const RunningApplicationRef keynote = keynoteFound.application;
    write(log, QStringLiteral("Stop discovery · Impress %1 · %2 · foreground %3")
                   .arg(describe(keynote), keynoteFound.detail, describe(ws.activeApplication())));

    mark(timing, QStringLiteral("Pre-activation wait began (400 ms)"));
    // Cancelling during this wait ends the handoff before anything is hidden or raised.
    if (co_await sleepFor(preActivationWait, token) == SleepResult::cancelled)
        co_return cancelledText;
    mark(timing, QStringLiteral("Pre-activation wait ended"));

    const RaiseOptions options = zediRaiseOptions;
    bool activationRequested = false;

    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // Resolved anew on each attempt, so a ZEDI that restarts or appears late can still be
        // used.
        const Discovery zediFound = resolveZEDI(false);
        const RunningApplicationRef zedi = zediFound.application;
        mark(timing, QStringLiteral("ZEDI discovery attempt %1 completed").arg(attempt));
        write(log, QStringLiteral("Stop discovery %1/4 · %2").arg(attempt).arg(zediFound.detail));

        if (!zedi) {
            // No wait after the last attempt, as no further lookup follows it.
            if (attempt == attempts)
                break;
            if (co_await sleepFor(attemptWait, token) == SleepResult::cancelled)
                co_return cancelledText;
            continue;
        }

        const auto current = ws.activeApplication();
        // With PID 100 in front at the beginning and ZEDI at 200, a current PID of 300 is a
        // stranger unless it belongs to Keynote, while 100 is not. Having no active application
        // does not count as one either.
        const bool stranger = current && current->processIdentifier() != zedi->processIdentifier() &&
                              !hasBundleIdentifier(current, keynoteBundleIdentifier) &&
                              !(initialForeground && initialPid == current->processIdentifier());
        // A Linux desktop hands the focus on when the show's window closes (KWin to the window active before it);
        // until Quorvel has asked for ZEDI, that application took nothing over.
        if (stranger && !activationRequested &&
            (!initialForeground || hasBundleIdentifier(initialForeground, keynoteBundleIdentifier))) {
            // As the new baseline, this application is accepted on later attempts. It is neither
            // null nor Keynote, so this branch cannot be taken a second time and the next stranger
            // ends the handoff.
            mark(timing, QStringLiteral("The desktop passed the focus on from the ended show · ") + describe(current));
            initialForeground = current;
            initialPid = current->processIdentifier();
        } else if (stranger) {
            // Anything that came forward on its own since then means the user (or another program) took over.
            co_return QStringLiteral("Another app came forward during the handoff.");
        }

        // Skipped once Keynote is hidden or gone, so a retry asks again only if the earlier
        // request had no effect.
        if (keynote && !keynote->isTerminated() && !keynote->isMinimized()) {
            mark(timing, QStringLiteral("Impress editor hide requested"));
            const bool hidden = ws.hide(keynote);
            mark(timing, QStringLiteral("Impress hide returned (accepted=%1)").arg(flag(hidden)));
            write(log, QStringLiteral("Impress hide · PID %1 · accepted=%2")
                           .arg(keynote->processIdentifier())
                           .arg(flag(hidden)));
            // Remembered only when accepted, so a refused request does not replace an instance
            // recorded earlier.
            if (hidden)
                hiddenKeynote = keynote;
        }

        mark(timing, QStringLiteral("ZEDI activation attempt %1 requested").arg(attempt));
        const bool accepted = ws.raise(zedi, options);
        mark(timing, QStringLiteral("ZEDI activation returned (accepted=%1); 350 ms wait began").arg(flag(accepted)));
        // Set whatever raise() returned: once a request has gone out, a stranger in front is no
        // longer put down to the desktop passing the focus on.
        activationRequested = true;
        if (co_await sleepFor(attemptWait, token) == SleepResult::cancelled)
            co_return cancelledText;

        // Success is judged by the state after the wait, not by the accepted flags. ZEDI in front
        // with Keynote still visible is not enough and leads to another attempt.
        const auto front = ws.activeApplication();
        const bool keynoteOut = isOutOfTheWay(keynote);
        write(log, QStringLiteral("Activation %1/4 · ZEDI PID %2 · accepted=%3 · foreground %4 · Impress hidden or "
                                  "exited=%5")
                       .arg(attempt)
                       .arg(zedi->processIdentifier())
                       .arg(flag(accepted), describe(front), flag(keynoteOut)));
        if (front && front->processIdentifier() == zedi->processIdentifier() && keynoteOut) {
            mark(timing, QStringLiteral("ZEDI foreground and Impress hidden confirmed"));
            co_return std::nullopt;
        }
        mark(timing, QStringLiteral("Foreground verification %1 did not pass").arg(attempt));
    }

    // The attempts have run out. The tests go from nearest to success to farthest: ZEDI in front,
    // a raise requested at least once, and finally no ZEDI found in any attempt.
    if (hasBundleIdentifier(ws.activeApplication(), zediBundleIdentifier))
        co_return QStringLiteral(
            "SOLOstudio is active, but the desktop did not confirm that the Impress editor was hidden.");
    if (activationRequested)
        co_return QStringLiteral("The desktop did not bring SOLOstudio to the foreground.");
    co_return QStringLiteral("Quorvel could not locate a verified running SOLOstudio PRO process.");
}

void unhideKeynote(const LogFunction& log) {
    Q_ASSERT(isMainThread());
    // Emptied before the checks, so the instance is forgotten even if it has exited or is already
    // visible again, and a second call does nothing.
    const RunningApplicationRef keynote = std::exchange(hiddenKeynote, nullptr);
    if (!keynote || keynote->isTerminated() || !keynote->isMinimized())
        return;
    const bool accepted = applications().unhide(keynote);
    write(
        log,
        QStringLiteral("Impress unhide · PID %1 · accepted=%2").arg(keynote->processIdentifier()).arg(flag(accepted)));
}

// Afterwards resolveZEDI() returns nothing when the captured identity is required and relies on
// discovery otherwise. The hidden Keynote instance is kept.
void clearRememberedZEDI() {
    Q_ASSERT(isMainThread());
    rememberedZEDI.reset();
}

std::optional<ZEDIProcessIdentity> rememberedIdentity() {
    if (!rememberedZEDI)
        return std::nullopt;
    return rememberedZEDI->identity;
}

} // namespace ZEDIForeground
