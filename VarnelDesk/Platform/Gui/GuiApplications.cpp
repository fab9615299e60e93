#include "Platform/Gui/GuiApplications.hpp"

#include "Platform/Gui/GuiPlatform.hpp"
#include "Platform/Platform.hpp"
#include "Platform/PlatformError.hpp"
#include "Platform/Sleep.hpp"
#include "Platform/Xdg/DesktopEntry.hpp"
#include "Platform/Xdg/DesktopOpener.hpp"
#include "Platform/Xdg/EntryCatalogue.hpp"
#include "Runtime/DetachedWork.hpp"

#include <QDesktopServices>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto windowWait = 30s;
constexpr auto windowPoll = 50ms;

RunningApplicationRef firstRunning(const std::vector<RunningApplicationRef>& applications) {
    for (const auto& application : applications) {
        if (!application->isTerminated())
            return application;
    }
    return nullptr;
}

} // namespace

GuiWorkspace::GuiWorkspace()
    : GuiWorkspace(qtOnX11() ? std::make_unique<X11Applications>(qgetenv("DISPLAY")) : nullptr) {}

GuiWorkspace::GuiWorkspace(std::unique_ptr<DesktopApplications> applications) : m_apps(std::move(applications)) {}

GuiWorkspace::~GuiWorkspace() = default;

std::optional<QString> GuiWorkspace::openUrl(const QUrl& url) {
    if (QDesktopServices::openUrl(url))
        return std::nullopt;
    return QStringLiteral("No application of this desktop could open %1.")
        .arg(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
}

std::vector<RunningApplicationRef> GuiWorkspace::runningApplications() {
    return m_apps ? m_apps->running() : HostWorkspace::runningApplications();
}

std::vector<RunningApplicationRef> GuiWorkspace::runningApplications(const QString& bundleIdentifier) {
    return m_apps ? m_apps->running(bundleIdentifier) : HostWorkspace::runningApplications(bundleIdentifier);
}

RunningApplicationRef GuiWorkspace::frontmostApplication() {
    return m_apps ? m_apps->frontmost() : HostWorkspace::frontmostApplication();
}

WorkspaceSnapshot GuiWorkspace::snapshot(const QString& bundleIdentifier) {
    return m_apps ? m_apps->snapshot(bundleIdentifier) : HostWorkspace::snapshot(bundleIdentifier);
}

RunningApplicationRef GuiWorkspace::runningApplication(pid_t pid) {
    return m_apps ? m_apps->withPid(pid) : HostWorkspace::runningApplication(pid);
}

QCoro::Task<RunningApplicationRef> GuiWorkspace::openApplication(QString location, bool activates) {
    if (!m_apps)
        co_return co_await HostWorkspace::openApplication(location, activates);
    const QString identifier = EntryCatalogue::identifierAt(location);
    DesktopApplications* apps = m_apps.get();
    const bool waits = apps->lookupsWaitOnOthers();
    // Named first: g++ 12 destroys a capturing lambda twice when it is a temporary inside co_await.
    auto find = [apps, identifier] { return firstRunning(apps->running(identifier)); };
    RunningApplicationRef application = co_await inBackgroundIf(waits, find);
    if (!application) {
        DesktopEntries::start(location);
        auto shown = [apps, identifier]() -> RunningApplicationRef {
            auto started = firstRunning(apps->running(identifier));
            return started && apps->hasShownWindow(started) ? started : nullptr;
        };
        const Instant until = platform().clock().now() + windowWait;
        while (!(application = co_await inBackgroundIf(waits, shown))) {
            if (platform().clock().now() >= until)
                throw PlatformError(QStringLiteral("The application started but showed no window within 30 seconds."));
            co_await sleepFor(windowPoll);
        }
    }
    // Where nothing can be brought forward, whatever came up behind stays there: the caller says so.
    if (!activates || apps->whyCannotActivate(application))
        co_return application;
    auto active = [application] { return application->isActive(); };
    if (!co_await inBackgroundIf(waits, active))
        apps->activate(application, false);
    co_return application;
}

QCoro::Task<> GuiWorkspace::openUrlWith(QUrl url, QString applicationLocation, bool activates) {
    if (!m_apps) {
        co_await HostWorkspace::openUrlWith(url, applicationLocation, activates);
        co_return;
    }
    // A newly opened window comes forward on its own.
    EntryCatalogue::identifierAt(applicationLocation);
    DesktopEntries::start(applicationLocation, {url});
}

void GuiWorkspace::activate(const RunningApplicationRef& application) {
    if (m_apps)
        m_apps->activate(application, false);
}

void GuiWorkspace::activateSelf() {
    if (m_apps)
        m_apps->activate(m_apps->withPid(getpid()), false);
}

bool GuiWorkspace::activateWithOptions(const RunningApplicationRef& application, ActivationOptions options) {
    return m_apps && m_apps->activate(application, options.allWindows);
}

bool GuiWorkspace::hide(const RunningApplicationRef& application) {
    return m_apps && m_apps->hide(application);
}

std::optional<QString> GuiWorkspace::whyCannotActivate(const RunningApplicationRef& application) {
    if (!m_apps)
        return HostWorkspace::whyCannotActivate(application);
    return m_apps->whyCannotActivate(application);
}

bool GuiWorkspace::unhide(const RunningApplicationRef& application) {
    return m_apps && m_apps->unhide(application);
}

QCoro::Task<std::optional<QString>> GuiWorkspace::openUrlAndWait(QUrl url) {
    if (!DesktopOpener::installedOpener())
        co_return openUrl(url);
    co_return co_await DesktopOpener::open(std::move(url));
}
