/*
 * Simulates a desktop's installed and running applications, with launching, activation, hiding and
 * URL opening scripted by the test. Each application guards its own flags with its own mutex, and
 * FakeApplications guards the process list, the front application, the scripted answers and the
 * records with another. Where both are needed, the list's mutex is taken first. Methods ending in
 * Locked expect the caller to hold it, while bringForward() and setFrontmost() take it themselves
 * and must be called without it. Terminated applications stay in the list until forget() removes
 * them, so lookups differ in whether they skip them.
 */
#include "support/FakeApplications.hpp"

#include "Platform/Clock.hpp"
#include "Platform/Platform.hpp"
#include "Platform/PlatformError.hpp"
#include "Platform/Sleep.hpp"

FakeApplication::FakeApplication(pid_t pid, QString bundleIdentifier, QString name)
    : m_pid(pid), m_bundleIdentifier(std::move(bundleIdentifier)), m_name(std::move(name)) {}

bool FakeApplication::isActive() const {
    std::lock_guard lock(m_mutex);
    return m_active;
}
bool FakeApplication::isMinimized() const {
    std::lock_guard lock(m_mutex);
    return m_minimized;
}
bool FakeApplication::isTerminated() const {
    std::lock_guard lock(m_mutex);
    return m_terminated;
}
bool FakeApplication::hasStarted() const {
    std::lock_guard lock(m_mutex);
    return m_finishedLaunching;
}
void FakeApplication::setActive(bool active) {
    std::lock_guard lock(m_mutex);
    m_active = active;
}
// Hidden and minimized are one flag here: hide() sets it, and unhide() and raise() clear it.
void FakeApplication::setMinimized(bool hidden) {
    std::lock_guard lock(m_mutex);
    m_minimized = hidden;
}
void FakeApplication::setFinishedLaunching(bool finished) {
    std::lock_guard lock(m_mutex);
    m_finishedLaunching = finished;
}
// Leaves the owning list and its front pointer alone; activeApplication() checks for termination
// and so reports no front application afterwards.
void FakeApplication::terminate() {
    std::lock_guard lock(m_mutex);
    m_terminated = true;
    m_active = false;
}

std::optional<quint64> FakeApplication::startMicroseconds() const {
    std::lock_guard lock(m_mutex);
    return m_startMicroseconds;
}
void FakeApplication::setStartMicroseconds(std::optional<quint64> start) {
    std::lock_guard lock(m_mutex);
    m_startMicroseconds = start;
}
// Read by raise(); activate() goes ahead whatever its value.
void FakeApplication::setActivationAccepted(bool accepted) {
    std::lock_guard lock(m_mutex);
    m_activationAccepted = accepted;
}
void FakeApplication::setHideAccepted(bool accepted) {
    std::lock_guard lock(m_mutex);
    m_hideAccepted = accepted;
}
void FakeApplication::setUnhideAccepted(bool accepted) {
    std::lock_guard lock(m_mutex);
    m_unhideAccepted = accepted;
}
bool FakeApplication::activationAccepted() const {
    std::lock_guard lock(m_mutex);
    return m_activationAccepted;
}
bool FakeApplication::hideAccepted() const {
    std::lock_guard lock(m_mutex);
    return m_hideAccepted;
}
bool FakeApplication::unhideAccepted() const {
    std::lock_guard lock(m_mutex);
    return m_unhideAccepted;
}

// Caller holds m_mutex. Successive processes start 1,000,000 microseconds, one second, apart, so
// two that share a process identifier can still be told apart by start time. The identifier is not
// checked for duplicates, which relaunchReusingIdentifier() relies on.
FakeApplicationRef FakeApplications::makeApplicationLocked(pid_t pid, const QString& bundleIdentifier,
                                                           const QString& name) {
    auto application = std::make_shared<FakeApplication>(pid, bundleIdentifier, name);
    application->setStartMicroseconds(m_nextStart);
    m_nextStart += 1'000'000;
    m_running.push_back(application);
    return application;
}

// Each call makes a new process, so adding the same identifier twice gives two running instances.
FakeApplicationRef FakeApplications::addRunning(const QString& bundleIdentifier, const QString& name) {
    std::lock_guard lock(m_mutex);
    return makeApplicationLocked(m_nextPid++, bundleIdentifier, name.isEmpty() ? bundleIdentifier : name);
}

void FakeApplications::setFrontmost(const FakeApplicationRef& application) {
    std::lock_guard lock(m_mutex);
    // The old front is deactivated before the new one is activated, so passing the application
    // already in front leaves it active. Null just clears the front.
    if (m_frontmost)
        m_frontmost->setActive(false);
    m_frontmost = application;
    if (application)
        application->setActive(true);
}

// Installing an identifier again replaces its location. An empty name leaves any name recorded
// earlier for that location in place.
void FakeApplications::install(const QString& bundleIdentifier, const QString& location, const QString& name) {
    std::lock_guard lock(m_mutex);
    m_installed.insert(bundleIdentifier, location);
    if (!name.isEmpty())
        m_names.insert(location, name);
}

void FakeApplications::setLaunchFailure(std::optional<QString> description) {
    std::lock_guard lock(m_mutex);
    m_launchFailure = std::move(description);
}

void FakeApplications::setActivationRefusal(std::optional<QString> reason) {
    std::lock_guard lock(m_mutex);
    m_activationRefusal = std::move(reason);
}

// The answer is the same for whichever application is asked about.
std::optional<QString> FakeApplications::whyCannotActivate(const RunningApplicationRef&) {
    std::lock_guard lock(m_mutex);
    return m_activationRefusal;
}

void FakeApplications::setLaunchFinishes(bool finishes) {
    std::lock_guard lock(m_mutex);
    m_launchFinishes = finishes;
}

void FakeApplications::setOpenUrlFailure(std::optional<QString> failure) {
    std::lock_guard lock(m_mutex);
    m_openUrlFailure = std::move(failure);
}

// Removes the process from the lists without marking it terminated, so a reference still held
// elsewhere reports it as alive.
void FakeApplications::forget(const FakeApplicationRef& application) {
    std::lock_guard lock(m_mutex);
    std::erase(m_running, application);
    if (m_frontmost == application)
        m_frontmost = nullptr;
}

QList<QUrl> FakeApplications::openedUrls() const {
    std::lock_guard lock(m_mutex);
    return m_openedUrls;
}

QList<QString> FakeApplications::launchedLocations() const {
    std::lock_guard lock(m_mutex);
    return m_launchedLocations;
}

// Terminated applications are included, so callers have to check isTerminated() themselves.
std::vector<RunningApplicationRef> FakeApplications::runningApplications() {
    std::lock_guard lock(m_mutex);
    std::vector<RunningApplicationRef> found;
    found.assign(m_running.begin(), m_running.end());
    return found;
}

std::vector<RunningApplicationRef> FakeApplications::runningApplications(const QString& bundleIdentifier) {
    std::lock_guard lock(m_mutex);
    std::vector<RunningApplicationRef> found;
    for (const auto& application : m_running) {
        if (application->desktopEntryId() == bundleIdentifier)
            found.push_back(application);
    }
    return found;
}

// The front pointer may still name a process that has ended; that case is answered with null
// rather than with a dead application.
RunningApplicationRef FakeApplications::activeApplication() {
    std::lock_guard lock(m_mutex);
    return m_frontmost && !m_frontmost->isTerminated() ? m_frontmost : nullptr;
}

std::optional<QString> FakeApplications::applicationLocation(const QString& bundleIdentifier) {
    std::lock_guard lock(m_mutex);
    const auto found = m_installed.constFind(bundleIdentifier);
    if (found == m_installed.cend())
        return std::nullopt;
    return *found;
}

// A name given to install() wins; otherwise the base class decides, called after the lock is
// released.
QString FakeApplications::applicationName(const QString& location) {
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_names.constFind(location); found != m_names.cend())
            return *found;
    }
    return Applications::applicationName(location);
}

// The location is taken by value because the coroutine can suspend, after which a reference to the
// caller's string might dangle.
QCoro::Task<RunningApplicationRef> FakeApplications::openApplication(QString location, bool activates) {
    std::chrono::nanoseconds launchDuration;
    {
        std::lock_guard lock(m_mutex);
        // Copied out so that the mutex is not held across the suspension below, which would block
        // other users of the fake for the whole launch.
        launchDuration = m_launchDuration;
    }
    if (launchDuration > std::chrono::nanoseconds::zero())
        co_await sleepFor(launchDuration);
    FakeApplicationRef application;
    {
        std::lock_guard lock(m_mutex);
        // Recorded once the launch duration has passed but before the failure checks, so failed
        // launches are listed as well. A failure set while the launch is sleeping still applies.
        m_launchedLocations.append(location);
        if (m_launchFailure)
            throw PlatformError(*m_launchFailure);
        // A reverse lookup from location to identifier; a location never installed gives an empty
        // identifier and ends in the error below.
        const QString bundleIdentifier = m_installed.key(location);
        if (bundleIdentifier.isEmpty())
            throw PlatformError(QStringLiteral("The application “%1” could not be found.").arg(location));
        // A live instance is reused instead of starting a second one; a terminated one does not
        // count, so opening it again creates a process with a new identifier.
        for (const auto& running : m_running) {
            if (running->desktopEntryId() == bundleIdentifier && !running->isTerminated())
                application = running;
        }
        if (!application) {
            application = makeApplicationLocked(m_nextPid++, bundleIdentifier, bundleIdentifier);
            // Applies to a new process only; a reused one keeps its own launch state.
            application->setFinishedLaunching(m_launchFinishes);
        }
    }
    // Runs after the lock has ended, as bringForward() takes it. With an activation delay, the
    // task finishes before the application reaches the front.
    if (activates)
        bringForward(application);
    co_return application;
}

// The address is recorded even when a failure is scripted.
std::optional<QString> FakeApplications::openUrl(const QUrl& url) {
    std::lock_guard lock(m_mutex);
    m_openedUrls.append(url);
    return m_openUrlFailure;
}

void FakeApplications::setOpenerFailure(std::optional<QString> failure) {
    std::lock_guard lock(m_mutex);
    m_openerFailure = std::move(failure);
}

QCoro::Task<std::optional<QString>> FakeApplications::openUrlAndWait(QUrl url) {
    // A refusal by openUrl() comes back as an empty text, not its description, while a later
    // failure of the opener carries its own. Any value at all means failure; none means success.
    // openUrl() has released the mutex by the time it is locked below.
    if (openUrl(url))
        co_return QString();
    std::lock_guard lock(m_mutex);
    co_return m_openerFailure;
}

void FakeApplications::setActivationDelay(std::optional<std::chrono::nanoseconds> delay) {
    std::lock_guard lock(m_mutex);
    m_activationDelay = delay;
}

void FakeApplications::setLaunchDuration(std::chrono::nanoseconds duration) {
    std::lock_guard lock(m_mutex);
    m_launchDuration = duration;
}

void FakeApplications::setOpenWithFailure(std::optional<QString> description) {
    std::lock_guard lock(m_mutex);
    m_openWithFailure = std::move(description);
}

QList<pid_t> FakeApplications::activationRequests() const {
    std::lock_guard lock(m_mutex);
    return m_activationRequests;
}

int FakeApplications::selfActivations() const {
    std::lock_guard lock(m_mutex);
    return m_selfActivations;
}

QList<std::pair<QUrl, QString>> FakeApplications::openedWith() const {
    std::lock_guard lock(m_mutex);
    return m_openedWith;
}

// Three outcomes: no delay set means the front never changes, zero or less changes it at once, and
// a positive delay schedules it. With 200 ms set at time T, the change happens when the platform
// clock reaches T + 200 ms.
void FakeApplications::bringForward(const FakeApplicationRef& application) {
    std::optional<std::chrono::nanoseconds> delay;
    {
        std::lock_guard lock(m_mutex);
        delay = m_activationDelay;
    }
    if (!delay)
        return;
    if (*delay <= std::chrono::nanoseconds::zero()) {
        setFrontmost(application);
        return;
    }
    // The weak reference keeps a pending activation from prolonging the application's life; one
    // gone or terminated by then is skipped. The callback also uses this object, which must
    // outlive it.
    std::weak_ptr<FakeApplication> weak = application;
    platform().clock().schedule(platform().clock().now() + *delay, [this, weak] {
        if (const auto app = weak.lock(); app && !app->isTerminated())
            setFrontmost(app);
    });
}

// The request is recorded before the lookup, so asking for a process no longer in the list is
// noted but changes nothing. The reference must not be null.
void FakeApplications::activate(const RunningApplicationRef& application) {
    FakeApplicationRef fake;
    {
        std::lock_guard lock(m_mutex);
        m_activationRequests.append(application->processIdentifier());
        for (const auto& running : m_running) {
            if (running == application)
                fake = running;
        }
    }
    if (fake)
        bringForward(fake);
}

// Only counts; the front application stays where it is.
void FakeApplications::activateSelf() {
    std::lock_guard lock(m_mutex);
    ++m_selfActivations;
}

QCoro::Task<> FakeApplications::openUrlWith(QUrl url, QString applicationLocation, bool activates) {
    std::optional<QString> failure;
    {
        std::lock_guard lock(m_mutex);
        failure = m_openWithFailure;
        // Unlike openUrl(), a failed attempt leaves no record.
        if (!failure)
            m_openedWith.append({url, applicationLocation});
    }
    if (failure)
        throw PlatformError(*failure);
    // The front does not change whichever value is passed.
    Q_UNUSED(activates);
    co_return;
}

// Caller holds m_mutex. Matches the object, not the process identifier, so a reference to a
// process whose identifier was reused finds the old, terminated entry and never its successor.
FakeApplicationRef FakeApplications::findLocked(const RunningApplicationRef& application) const {
    for (const auto& running : m_running) {
        if (running == application)
            return running;
    }
    return nullptr;
}

// Caller holds m_mutex. After a reuse, two entries share the identifier; skipping terminated ones
// makes the lookup reach the successor.
FakeApplicationRef FakeApplications::liveLocked(pid_t pid) const {
    for (const auto& running : m_running) {
        if (running->processIdentifier() == pid && !running->isTerminated())
            return running;
    }
    return nullptr;
}

// The old process stays in the list as terminated, and the new one gets the same process
// identifier with a later start time. Without a bundle identifier both identifier and name carry
// over; with one, it also serves as the name. The new process is not brought to the front.
FakeApplicationRef FakeApplications::relaunchReusingIdentifier(const FakeApplicationRef& application,
                                                               std::optional<QString> bundleIdentifier) {
    application->terminate();
    std::lock_guard lock(m_mutex);
    if (m_frontmost == application)
        m_frontmost = nullptr;
    const QString identifier = bundleIdentifier.value_or(application->desktopEntryId());
    return makeApplicationLocked(application->processIdentifier(), identifier,
                                 bundleIdentifier ? identifier : application->name());
}

QList<std::pair<pid_t, RaiseOptions>> FakeApplications::raiseRequests() const {
    std::lock_guard lock(m_mutex);
    return m_raiseRequests;
}

QList<pid_t> FakeApplications::hideRequests() const {
    std::lock_guard lock(m_mutex);
    return m_hideRequests;
}

QList<pid_t> FakeApplications::unhideRequests() const {
    std::lock_guard lock(m_mutex);
    return m_unhideRequests;
}

// True means that the request was accepted, not that the application is in front: bringForward()
// may act later or never. Refused requests are recorded too.
bool FakeApplications::raise(const RunningApplicationRef& application, RaiseOptions options) {
    FakeApplicationRef fake;
    {
        std::lock_guard lock(m_mutex);
        m_raiseRequests.append({application->processIdentifier(), options});
        fake = findLocked(application);
    }
    if (!fake || fake->isTerminated() || !fake->activationAccepted())
        return false;
    fake->setMinimized(false);
    bringForward(fake);
    return true;
}

bool FakeApplications::hide(const RunningApplicationRef& application) {
    FakeApplicationRef fake;
    {
        std::lock_guard lock(m_mutex);
        m_hideRequests.append(application->processIdentifier());
        fake = findLocked(application);
    }
    if (!fake || fake->isTerminated() || !fake->hideAccepted())
        return false;
    fake->setMinimized(true);
    // Locked again because the checks above ran unlocked. Setting the application's flag inside
    // keeps the order of list mutex first, application mutex second.
    std::lock_guard lock(m_mutex);
    // A hidden application gives up the front; nothing takes its place until something is activated.
    if (m_frontmost == fake) {
        fake->setActive(false);
        m_frontmost = nullptr;
    }
    return true;
}

// Makes the application visible without bringing it forward; that takes a separate activation.
bool FakeApplications::unhide(const RunningApplicationRef& application) {
    FakeApplicationRef fake;
    {
        std::lock_guard lock(m_mutex);
        m_unhideRequests.append(application->processIdentifier());
        fake = findLocked(application);
    }
    if (!fake || fake->isTerminated() || !fake->unhideAccepted())
        return false;
    fake->setMinimized(false);
    return true;
}

RunningApplicationRef FakeApplications::runningApplication(pid_t pid) {
    std::lock_guard lock(m_mutex);
    return liveLocked(pid);
}

// None covers both a missing or terminated process and a live one whose start time was cleared.
// After a reuse, the same identifier answers a different start time, which is how a caller can
// notice the change.
std::optional<quint64> FakeApplications::processStartMicroseconds(pid_t pid) {
    std::lock_guard lock(m_mutex);
    const auto live = liveLocked(pid);
    return live ? live->startMicroseconds() : std::nullopt;
}

// A terminated process no longer exists here, even while its entry is still listed.
ProcessExistence FakeApplications::processExistence(pid_t pid) {
    std::lock_guard lock(m_mutex);
    return liveLocked(pid) ? ProcessExistence::exists : ProcessExistence::noSuchProcess;
}
