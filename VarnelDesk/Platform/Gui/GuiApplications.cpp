/*
 * Passes lookups and foreground requests to the session's tracker; without one it falls back to
 * XdgApplications, does nothing or answers false. Opening an application looks for a running one
 * first, launches the entry only when there is none, polls until the tracker sees it with a
 * window, and then asks for it to come forward. Lookups that may wait on other programs are run
 * through inBackgroundIf with the tracker's own answer as the condition. Failed launches reach the
 * awaiting caller as PlatformError, while the plain URL calls return a sentence.
 */
#include "Platform/Gui/GuiApplications.hpp"

#include "Platform/Platform.hpp"
#include "Platform/PlatformError.hpp"
#include "Platform/Sleep.hpp"
#include "Platform/Xdg/DesktopEntry.hpp"
#include "Platform/Xdg/DesktopOpener.hpp"
#include "Platform/Xdg/EntryCatalogue.hpp"
#include "Runtime/DetachedWork.hpp"

#include <QDesktopServices>
#include <QDir>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto windowWait = 30s;
constexpr auto windowPoll = 50ms;

RunningApplicationRef firstRunning(const std::vector<RunningApplicationRef>& applications) {
    for (const auto& application : applications) {
        // A listed process may have ended since the reading, so those are passed over; null means
        // none is left.
        if (!application->isTerminated())
            return application;
    }
    return nullptr;
}

// A launch fails by throwing, as openApplication() and openUrlWith() promise their callers.
QString installedIdentifierAt(const QString& location) {
    const auto identifier = EntryCatalogue::identifierAt(location);
    if (!identifier)
        throw PlatformError(
            QStringLiteral("%1 is not an installed application.").arg(QDir::toNativeSeparators(location)));
    return *identifier;
}

void startEntry(const QString& location, const QList<QUrl>& items = {}) {
    if (const auto failure = DesktopEntries::start(location, items))
        throw PlatformError(*failure);
}

} // namespace

GuiApplications::GuiApplications(std::unique_ptr<ApplicationTracker> applications,
                                 std::unique_ptr<DesktopSwitches> desktopSwitches)
    : m_apps(std::move(applications)), m_desktopSwitches(std::move(desktopSwitches)) {
    // Passes the session's workspace switches on as this service's own notice; without a source
    // nothing is ever posted from here.
    if (m_desktopSwitches)
        m_passingSwitchesOn = m_desktopSwitches->switched().subscribe([this] { currentDesktopChanged().post(); });
}

GuiApplications::~GuiApplications() = default;

std::optional<QString> GuiApplications::openUrl(const QUrl& url) {
    if (QDesktopServices::openUrl(url))
        return std::nullopt;
    // Local files are shown as plain paths, other addresses percent-encoded.
    return QStringLiteral("No application of this desktop could open %1.")
        .arg(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
}

std::vector<RunningApplicationRef> GuiApplications::runningApplications() {
    return m_apps ? m_apps->running() : XdgApplications::runningApplications();
}

std::vector<RunningApplicationRef> GuiApplications::runningApplications(const QString& bundleIdentifier) {
    return m_apps ? m_apps->running(bundleIdentifier) : XdgApplications::runningApplications(bundleIdentifier);
}

RunningApplicationRef GuiApplications::activeApplication() {
    return m_apps ? m_apps->frontmost() : XdgApplications::activeApplication();
}

ApplicationsSnapshot GuiApplications::snapshot(const QString& bundleIdentifier) {
    return m_apps ? m_apps->snapshot(bundleIdentifier) : XdgApplications::snapshot(bundleIdentifier);
}

RunningApplicationRef GuiApplications::runningApplication(pid_t pid) {
    return m_apps ? m_apps->withPid(pid) : XdgApplications::runningApplication(pid);
}

QCoro::Task<RunningApplicationRef> GuiApplications::openApplication(QString location, bool activates) {
    if (!m_apps)
        co_return co_await XdgApplications::openApplication(location, activates);
    // Checked before any lookup or launch, so a location without an installed entry throws with
    // nothing started.
    const QString identifier = installedIdentifierAt(location);
    // The lambdas below keep this bare pointer across suspensions, so this object, which owns the
    // tracker, must outlive the task.
    ApplicationTracker* apps = m_apps.get();
    const bool waits = apps->lookupsWaitOnOthers();
    // Named first: g++ 12 destroys a capturing lambda twice when it is a temporary inside co_await.
    auto find = [apps, identifier] { return firstRunning(apps->running(identifier)); };
    RunningApplicationRef application = co_await inBackgroundIf(waits, find);
    if (!application) {
        auto launched = DesktopEntries::launch(location);
        if (auto* failure = std::get_if<QString>(&launched))
            throw PlatformError(*failure);
        auto& started = std::get<DesktopEntries::StartedApplication>(launched);
        // Looks by identifier, not by the process just launched, so a window shown by another
        // running process of the same entry ends the wait too.
        auto shown = [apps, identifier]() -> RunningApplicationRef {
            auto running = firstRunning(apps->running(identifier));
            return running && apps->hasShownWindow(running) ? running : nullptr;
        };
        // The deadline is fixed once on the service's clock, so slow lookups use up the 30 seconds
        // as well; with a 50 ms pause per round there are at most about 600 looks.
        const Instant until = platform().clock().now() + windowWait;
        for (;;) {
            // Asked before the last look for a window, so a window that came up meanwhile still counts.
            const bool failed = started.hasFailed();
            // The window test comes before both failure tests, so at least one look is made and a
            // window found in the last round still counts as success.
            if ((application = co_await inBackgroundIf(waits, shown)))
                break;
            if (failed)
                throw PlatformError(QStringLiteral("%1 quit before showing a window.").arg(started.name()));
            if (platform().clock().now() >= until)
                throw PlatformError(QStringLiteral("The application started but showed no window within 30 seconds."));
            co_await sleepFor(windowPoll);
        }
    }
    // Where nothing can be brought forward, whatever came up behind stays there: the caller says so.
    if (!activates || apps->whyCannotActivate(application))
        co_return application;
    auto active = [application] { return application->isActive(); };
    // An application already in front is left alone. The tracker's answer to the request is
    // dropped: the caller gets the application even if it stayed behind.
    if (!co_await inBackgroundIf(waits, active))
        apps->activate(application, false);
    co_return application;
}

// With a tracker, the identifier is looked up only for the exception it throws when the location
// names no installed application.
QCoro::Task<> GuiApplications::openUrlWith(QUrl url, QString applicationLocation, bool activates) {
    if (!m_apps) {
        co_await XdgApplications::openUrlWith(url, applicationLocation, activates);
        co_return;
    }
    // A newly opened window comes forward on its own.
    installedIdentifierAt(applicationLocation);
    startEntry(applicationLocation, {url});
}

void GuiApplications::activate(const RunningApplicationRef& application) {
    if (m_apps)
        m_apps->activate(application, false);
}

void GuiApplications::activateSelf() {
    if (m_apps)
        m_apps->activate(m_apps->withPid(getpid()), false);
}

bool GuiApplications::raise(const RunningApplicationRef& application, RaiseOptions options) {
    // False covers both a session without a tracker and a request the tracker turned down.
    return m_apps && m_apps->activate(application, options.allWindows);
}

bool GuiApplications::hide(const RunningApplicationRef& application) {
    return m_apps && m_apps->hide(application);
}

std::optional<QString> GuiApplications::whyCannotActivate(const RunningApplicationRef& application) {
    if (!m_apps)
        return XdgApplications::whyCannotActivate(application);
    return m_apps->whyCannotActivate(application);
}

bool GuiApplications::unhide(const RunningApplicationRef& application) {
    return m_apps && m_apps->unhide(application);
}

QCoro::Task<std::optional<QString>> GuiApplications::openUrlAndWait(QUrl url) {
    // Without an installed opener there is nothing to wait for: the answer then says only whether
    // Qt could hand the address over.
    if (!DesktopOpener::installedOpener())
        co_return openUrl(url);
    co_return co_await DesktopOpener::open(std::move(url));
}
