#pragma once

#include "VarnelCore/Mappings.hpp"

#include "Handoff/DisplayHandoffTypes.hpp"
#include "Handoff/TransitionTiming.hpp"
#include "Platform/Applications.hpp"
#include "Runtime/Cancellation.hpp"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// Tells one process apart from any later process that reuses its identifier.
struct ZEDIProcessIdentity {
    qint32 pid = 0;
    QString bundleIdentifier;                 // "?" when the application reports none
    std::optional<quint64> startMicroseconds; // process start, microseconds since 1970; none when unreadable

    bool operator==(const ZEDIProcessIdentity&) const = default;
};

// Which ZEDI process was running at Keynote Start, whether it still is, and bringing it to the front with the
// Keynote editor out of the way. Main thread only; log lines carry no prefix (the caller adds its own), and trace
// marks are written only when a trace is given.
namespace ZEDIForeground {

inline const QString zediBundleIdentifier = QStringLiteral("com.soloautomation.solopro");
// The presenter: Impress, as the presentation actions drive it.
inline const QString keynoteBundleIdentifier = presenterApplicationID;

// "<bundle identifier> PID <pid>, terminated=<true|false>", "?" for a missing identifier, "unavailable" for none.
QString describe(const RunningApplicationRef& application);

// A found application (or null) and how it was found, or why not.
struct Discovery {
    RunningApplicationRef application;
    QString detail;
};

// The frontmost application with this identifier, else the first live one of the workspace's list, else the
// first live one of the bundle lookup.
Discovery discover(const QString& bundleIdentifier);

ZEDIProcessIdentity identity(const RunningApplicationRef& application);

// Keynote Start: remembers the ZEDI running now (or none) with its identity, logs what was found and answers its
// process identifier, for the output capture.
std::optional<qint32> preparePresentationStart(const LogFunction& log);

// The remembered ZEDI if it is still the same process instance. Strict: nothing otherwise. Lenient: falls back to
// whatever ZEDI runs now, and says so in the detail.
Discovery resolveZEDI(bool requiringCapturedIdentity);

// The preferred handoff's target: the exact ZEDI recorded at Keynote Start, or null.
RunningApplicationRef experimentalTarget(TransitionTiming& timing);
// Whether activating ZEDI may go on: the frontmost application is ZEDI, the presenter or this program.
bool experimentMayActivate(const RunningApplicationRef& zedi, const QString& presenterID);
// Asks for ZEDI to come forward (after the Stop, hiding the presenter first) without waiting or verifying.
void requestExperimentalActivation(const RunningApplicationRef& zedi, const QString& presenterID, bool afterStop,
                                   TransitionTiming& timing);

// The Stop-first return: hides Keynote and brings ZEDI to the front in up to four verified attempts. None on
// success, otherwise the sentence saying why not; cancelling `token` ends a wait at once.
QCoro::Task<std::optional<QString>> activate(std::shared_ptr<TransitionTiming> timing, LogFunction log,
                                             CancellationToken token = {});

// Before every Keynote Start: shows again the Keynote instance hidden for the audience, then forgets it.
void unhideKeynote(const LogFunction& log);

// The presentation session's clear step: forgets the ZEDI recorded at Keynote Start.
void clearRememberedZEDI();
// The identity recorded at Keynote Start, if any.
std::optional<ZEDIProcessIdentity> rememberedIdentity();

} // namespace ZEDIForeground
