/*
 * Finds out whether Spotify and LibreOffice Impress can be controlled, and remembers the latest
 * status of each. check() marks a target as in flight, shows it as checking and posts its probe to
 * that target's background queue; the answer comes back through postToMain() and lands in
 * setStatus(), which signals changes. A watchdog started beside the probe reports a time-out while
 * the answer is awaited. The background job works on copies and leaves the object's state to the
 * main thread. Accessibility flags are read directly from the platform, apart from the probes.
 */
#include "Platform/Permissions/ProductPermissions.hpp"

#include "Platform/Accessibility.hpp"
#include "Platform/Applications.hpp"
#include "Platform/DBus/SessionBus.hpp"
#include "Platform/Media/Mpris.hpp"
#include "Platform/Office/Impress/ImpressPresenter.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Sleep.hpp"
#include "Runtime/MainThread.hpp"
#include "Runtime/QueueNames.hpp"
#include "Runtime/SerialQueue.hpp"

#include <QDebug>
#include <QPointer>

namespace {
// One utility queue per target: a probe that never answers holds up only its own target, and at most one probe
// per target runs at a time anyway.
SerialQueue& probeQueue(ProductPermissions::Target target) {
    // Target::keynote stands for Impress here, so whatever is not Spotify goes to its queue.
    return target == ProductPermissions::Target::spotify
               ? SerialQueue::named(QueueNames::consentSpotify, SerialQueue::Priority::background)
               : SerialQueue::named(QueueNames::consentKeynote, SerialQueue::Priority::background);
}
// Spotify runs while its player owns its name on the bus, and is allowed while that player answers: MPRIS has no
// consent to give. Impress is always probed: the probe tells whether LibreOffice runs and accepts this program.
bool playerRuns(const std::optional<QDBusConnection>& bus, ProductPermissions::Target target) {
    // Without a session bus this is false, which check() shows as Spotify not running or not
    // installed.
    return target == ProductPermissions::Target::spotify && bus && Mpris::hasOwner(*bus, Mpris::spotifyService);
}

// A closed LibreOffice's status, from its profile's settings as Turn On would judge them.
ProductPermissions::Status closedImpressStatus(const ImpressPresenter& impress) {
    using Status = ProductPermissions::Status;
    using Verdict = ImpressPresenter::StartSettings::Verdict;
    // This reads a file, so it belongs on the probe's queue and not on the main thread.
    const auto settings = impress.startSettings();
    switch (settings.verdict) {
    case Verdict::accepts:
        return Status::acceptsAtStart();
    // A missing settings file also ends here, because startSettings() then returns its default
    // verdict.
    case Verdict::turnOnWrites:
        return Status::appNotRunning();
    case Verdict::refused:
        break;
    }
    return Status::settingsRefused(settings.refusal);
}

// With probeClosed the process table is consulted first. After a Turn On it is false: the helper
// has just been asked for something, so there is no start to spare and its own answer decides.
ProductPermissions::Status impressControlStatus(ImpressPresenter& impress, bool probeClosed) {
    using Status = ProductPermissions::Status;
    // A closed LibreOffice is told from its profile, without starting the helper.
    if (probeClosed && !impress.isRunning())
        return closedImpressStatus(impress);
    switch (impress.controlStateNow()) {
    case Presenter::ControlState::connected:
        return Status::allowed();
    case Presenter::ControlState::notAccepting:
        return Status::notAccepting();
    // LibreOffice may have closed since the process table was read. Both closed states go back to
    // the settings file, because controlStateNow() folds a refused file into notRunning and would
    // lose the reason.
    case Presenter::ControlState::notRunning:
    case Presenter::ControlState::acceptsAtStart:
        return closedImpressStatus(impress);
    case Presenter::ControlState::unavailable:
        break;
    }
    // A helper that could not start, timed out or answered with an error ends here. The code 0
    // stays out of sight, since label(Target) has its own wording for Impress.
    return Status::unavailable(0);
}

// A silent probe only looks. The other kinds try Turn On first and then read the state again, so
// the status describes LibreOffice after the attempt.
ProductPermissions::Status impressStatus(ImpressPresenter& impress, ProductPermissions::ProbeKind kind) {
    using ProbeKind = ProductPermissions::ProbeKind;
    if (kind == ProbeKind::silent)
        return impressControlStatus(impress, true);
    // Without replacingOwnAcceptor, an acceptor the user set is left alone and comes back in the
    // refusal, so that the user can be asked before a second try.
    const auto refusal = impress.turnOnControlNow(kind == ProbeKind::replacingOwnAcceptor);
    const auto status = impressControlStatus(impress, false);
    if (!refusal)
        return status;
    qWarning().noquote() << "Impress control was not turned on:" << refusal->sentence;
    // The state that was read stays the status and the refusal is attached to it, so a failed Turn
    // On does not hide whether LibreOffice is connected.
    return status.withFailure(refusal->sentence, refusal->ownAcceptor);
}

ProductPermissions::Status playerStatus(const std::optional<QDBusConnection>& bus, ProductPermissions::Target target) {
    using Status = ProductPermissions::Status;
    const auto owner =
        bus && target == ProductPermissions::Target::spotify ? Mpris::owner(*bus, Mpris::spotifyService) : std::nullopt;
    if (!owner)
        return Status::appNotRunning();
    // The call goes to the unique name just found, so a player that restarts in between counts as
    // gone instead of a new one answering. Even a refusal is a reply, which is enough to show that
    // the player can be reached.
    switch (Mpris::outcomeOf(Mpris::getProperty(*bus, owner->uniqueName, QStringLiteral("PlaybackStatus")))) {
    case Mpris::Outcome::answered:
    case Mpris::Outcome::refused:
        return Status::allowed();
    case Mpris::Outcome::silent:
        return Status::timedOut();
    case Mpris::Outcome::gone:
    case Mpris::Outcome::disconnected:
        break;
    }
    return Status::appNotRunning();
}

// Overrides the process-wide instance while a ScopedProductPermissions is alive; not owned.
ProductPermissions* installedShared = nullptr;

// Spotify's identifier, which names the first of its desktop entries that is installed.
const QString spotifyIdentifier = QStringLiteral("com.spotify.client");

} // namespace

QString ProductPermissions::rawValue(Target target) {
    switch (target) {
    case Target::spotify:
        return QStringLiteral("Spotify");
    case Target::keynote:
        return QStringLiteral("Impress");
    }
    Q_UNREACHABLE();
}

QString ProductPermissions::displayName(Target target) {
    return target == Target::keynote ? QStringLiteral("LibreOffice Impress") : rawValue(target);
}

// Turn On has something to do in two cases: a closed LibreOffice takes the setting in its profile,
// a running one that does not accept yet takes it live. acceptsAtStart already has the setting,
// and settingsRefused means Turn On would refuse the file.
bool ProductPermissions::canTurnOn(Target target, const Status& status) {
    return target == Target::keynote &&
           (status.kind() == Status::Kind::appNotRunning || status.kind() == Status::Kind::notAccepting);
}

// The general wording, phrased for a media player. Only unavailable shows its code: unavailable(0)
// reads "Status unavailable (0)".
QString ProductPermissions::Status::label() const {
    switch (m_kind) {
    case Kind::unavailable:
        return QStringLiteral("Status unavailable (%1)").arg(m_code);
    case Kind::checking:
        return QStringLiteral("Checking\u2026");
    case Kind::allowed:
        return QStringLiteral("Reachable over MPRIS");
    case Kind::denied:
        return QStringLiteral("Denied");
    case Kind::needsApproval:
        return QStringLiteral("Approval needed");
    case Kind::appNotRunning:
        return QStringLiteral("Not running");
    case Kind::timedOut:
        return QStringLiteral("Status unknown \u00b7 the player did not answer");
    case Kind::notAccepting:
        return QStringLiteral("Not accepting Quorvel yet");
    case Kind::acceptsAtStart:
        return QStringLiteral("Not running \u00b7 will accept Quorvel when it starts");
    case Kind::appNotInstalled:
        return QStringLiteral("Not installed");
    case Kind::settingsRefused:
        return QStringLiteral("Not running");
    }
    Q_UNREACHABLE();
}

QString ProductPermissions::Status::label(Target target) const {
    if (target != Target::keynote)
        return label();
    // The status is rebuilt from kind and code alone, without the failure, so this recursion goes
    // one step deep. A notAccepting status with failure X reads "Not accepting Quorvel yet · X".
    if (!m_failure.isEmpty())
        return Status(m_kind, m_code).label(target) + QStringLiteral(" \u00b7 ") + m_failure;
    switch (m_kind) {
    case Kind::allowed:
        return QStringLiteral("Connected");
    case Kind::unavailable:
        return QStringLiteral("Unavailable \u00b7 python3-uno is not installed");
    case Kind::timedOut:
        return QStringLiteral("Status unknown \u00b7 LibreOffice did not answer");
    default:
        return label();
    }
}

ProductPermissions& ProductPermissions::shared() {
    Q_ASSERT(isMainThread());
    if (installedShared)
        return *installedShared;
    // Lives as long as the process: late probe answers may still arrive at exit.
    static auto* const instance = new ProductPermissions;
    return *instance;
}

ProductPermissions::ProductPermissions(QObject* parent) : ProductPermissions(SessionBus::ifPresent(), parent) {}

ProductPermissions::ProductPermissions(std::optional<QDBusConnection> bus, QObject* parent)
    // The presenter is made here, on the main thread, not by the first probe.
    : ProductPermissions(std::move(bus), ImpressPresenter::shared(), parent) {}

// The closures hold the bus by value but the presenter by address, so the presenter must outlive
// any probe still running. ImpressPresenter::shared() does, as it is never destroyed.
ProductPermissions::ProductPermissions(std::optional<QDBusConnection> bus, ImpressPresenter& impress, QObject* parent)
    : ProductPermissions([bus](Target target) { return playerRuns(bus, target); },
                         [bus, impress = &impress](Target target, ProbeKind kind) {
                             return target == Target::keynote ? impressStatus(*impress, kind)
                                                              : playerStatus(bus, target);
                         },
                         defaultRefreshTimeout, parent,
                         [](Target target) {
                             // Only Spotify is looked up among the installed applications; Impress
                             // counts as installed.
                             return target != Target::spotify ||
                                    platform().applications().applicationLocation(spotifyIdentifier).has_value();
                         }) {}

ProductPermissions::ProductPermissions(IsRunning isRunning, Probe probe, std::chrono::nanoseconds refreshTimeout,
                                       QObject* parent, IsInstalled isInstalled)
    : QObject(parent), m_isRunning(std::move(isRunning)), m_isInstalled(std::move(isInstalled)),
      m_probe(std::move(probe)), m_refreshTimeout(refreshTimeout),
      m_trustChanges(platform().accessibility().enabledChanged().subscribe([this] {
          // Changes are ignored until the first refresh(), so the state stays "not checked" until
          // someone asks for it.
          if (m_accessibilityChecked)
              readAccessibility();
      })) {}

// Running probes are not stopped. They own copies of what they need, and their answers are dropped
// once the QPointer is null.
ProductPermissions::~ProductPermissions() {
    for (const auto& [target, watchdog] : m_watchdogs)
        watchdog.cancel();
}

QString ProductPermissions::summary() const {
    if (m_statuses.empty())
        return QStringLiteral("Check in Settings");
    QStringList parts;
    // Walks checkedTargets instead of the map, so the order is fixed and a target without a status
    // still gets its part.
    for (const Target target : checkedTargets) {
        const auto found = m_statuses.find(target);
        parts.append(rawValue(target) + QStringLiteral(" \u00b7 ") +
                     (found == m_statuses.end() ? QStringLiteral("Check in Settings") : found->second.label(target)));
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

void ProductPermissions::refresh() {
    // Read before the checked flag is set, so listeners to that signal find current values.
    readAccessibility();
    if (!m_accessibilityChecked) {
        m_accessibilityChecked = true;
        emit accessibilityCheckedChanged(true);
    }
    for (const Target target : checkedTargets)
        check(target, false);
}

void ProductPermissions::check(Target target, ProbeKind kind) {
    // One probe per target at a time; a prompting request during a silent probe is dropped on purpose.
    if (m_inFlight.contains(target))
        return;
    // Impress is probed while LibreOffice is closed too: its profile says whether the next start accepts this
    // program, and takes the setting when it is turned on.
    if (target != Target::keynote && !m_isRunning(target)) {
        // With no m_isInstalled function given, the target is taken as installed.
        setStatus(target,
                  !m_isInstalled || m_isInstalled(target) ? Status::appNotRunning() : Status::appNotInstalled());
        return;
    }
    // Cleared only when the probe answers, not on time-out: a probe that hangs keeps its target in
    // flight, and further checks of it return at once.
    m_inFlight.insert(target);
    setStatus(target, Status::checking());

    // The watchdog only reports the time-out; the probe goes on and its answer still replaces it.
    const auto limit = kind != ProbeKind::silent ? std::chrono::nanoseconds(promptTimeout) : m_refreshTimeout;
    const QPointer<ProductPermissions> self(this);
    m_watchdogs[target] = TaskHandle::start([self, target, limit](CancellationToken token) -> QCoro::Task<> {
        const auto slept = co_await sleepFor(limit, token);
        // The sleep may have elapsed just before a cancellation or the object's end, so all three
        // are tested before the status is touched.
        if (slept == SleepResult::elapsed && !token.isCancelled() && self)
            self->setStatus(target, Status::timedOut());
    });

    // The probe is copied into the job, so the background thread never reads a member of an object
    // that may be gone.
    probeQueue(target).post([self, probe = m_probe, target, kind] {
        const Status status = probe(target, kind);
        postToMain([self, target, status] {
            if (!self)
                return;
            if (const auto watchdog = self->m_watchdogs.find(target); watchdog != self->m_watchdogs.end()) {
                // Cancelled before the answer is stored, so that a late time-out cannot overwrite
                // it.
                watchdog->second.cancel();
                self->m_watchdogs.erase(watchdog);
            }
            // Must come before setStatus(): a listener to statusesChanged() may call check()
            // again, which would be dropped while the target is in flight.
            self->m_inFlight.erase(target);
            self->setStatus(target, status);
        });
    });
}

ProductPermissions::AccessibilityState ProductPermissions::accessibilityState(bool trusted, bool checked,
                                                                              bool available) {
    // Trust wins over the other two: (true, false, false) gives on, while (false, true, false)
    // gives notRunning.
    if (trusted)
        return AccessibilityState::on;
    if (!checked)
        return AccessibilityState::notChecked;
    return available ? AccessibilityState::off : AccessibilityState::notRunning;
}

QString ProductPermissions::accessibilityLabel(AccessibilityState state) {
    switch (state) {
    case AccessibilityState::notChecked:
        return QStringLiteral("Not checked");
    case AccessibilityState::notRunning:
        return QStringLiteral("Not running");
    case AccessibilityState::off:
        return QStringLiteral("Off");
    case AccessibilityState::on:
        return QStringLiteral("On");
    }
    Q_UNREACHABLE();
}

void ProductPermissions::readAccessibility() {
    auto& accessibility = platform().accessibility();
    const bool trusted = accessibility.isEnabled();
    const bool available = accessibility.isAvailable();
    // Each value is stored before its signal, and a signal is sent only on a change.
    if (m_accessibilityAvailable != available) {
        m_accessibilityAvailable = available;
        emit accessibilityAvailableChanged(available);
    }
    if (m_accessibility != trusted) {
        m_accessibility = trusted;
        emit accessibilityChanged(trusted);
    }
}

void ProductPermissions::setStatus(Target target, Status status) {
    // A first status is always announced; later ones only when they differ, so setting the same
    // status twice signals once.
    const auto [entry, inserted] = m_statuses.try_emplace(target, status);
    if (!inserted) {
        if (entry->second == status)
            return;
        entry->second = status;
    }
    emit statusesChanged();
}

// Remembers the checker installed before, so scopes can nest if they end in reverse order. The
// given checker must outlive the scope.
ScopedProductPermissions::ScopedProductPermissions(ProductPermissions& checker) : m_previous(installedShared) {
    Q_ASSERT(isMainThread());
    installedShared = &checker;
}

ScopedProductPermissions::~ScopedProductPermissions() {
    installedShared = m_previous;
}
