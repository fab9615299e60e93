#pragma once

#include "Runtime/Notice.hpp"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

// A running application as the workspace reports it. The handle stays valid after the process ends and then
// reports isTerminated(); its state is read fresh on each call. Any thread.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;
    virtual pid_t processIdentifier() const = 0;
    virtual QString desktopEntryId() const = 0; // empty when the application has none
    virtual QString name() const = 0;
    virtual bool isActive() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isTerminated() const = 0;
    virtual bool hasStarted() const = 0;
};

using RunningApplicationRef = std::shared_ptr<RunningApplication>;

// How an activation brings an application forward.
struct RaiseOptions {
    bool allWindows = false;        // every window of the application, not only its focused one
    bool force = false;             // even over the application in front; no Linux backend needs it

    bool operator==(const RaiseOptions&) const = default;
};

// The running applications of one bundle identifier and the application in front, as the workspace reported them at
// one moment.
struct ApplicationsSnapshot {
    std::vector<RunningApplicationRef> running; // in the platform's order
    RunningApplicationRef frontmost;            // null when none is known
};

// What a signal-0 probe of a process identifier says.
enum class ProcessExistence { exists, noSuchProcess, unknown };

// Applications of the desktop and opening things with them. Lookups may be called from any thread; opening and
// launching on the main thread. What a platform does not override knows no applications and opens nothing.
class Applications {
public:
    virtual ~Applications() = default;

    // Every running application, in the platform's order.
    virtual std::vector<RunningApplicationRef> runningApplications();
    // The running applications with this bundle identifier, in the platform's order.
    virtual std::vector<RunningApplicationRef> runningApplications(const QString& bundleIdentifier);
    // The application in front, or null when none is known.
    virtual RunningApplicationRef activeApplication();
    // What runningApplications(bundleIdentifier) and activeApplication() answer, read together: where the platform
    // can, one reading of the desktop answers both, so checks made at one moment cost one reading and agree. A cue
    // drives the first running instance, so where one has a window the list may hold only those with windows.
    virtual ApplicationsSnapshot snapshot(const QString& bundleIdentifier);

    // Where the application with this bundle identifier is installed, if anywhere.
    virtual std::optional<QString> applicationLocation(const QString& bundleIdentifier);
    // What the application installed at `location` calls itself, in the user's language where the installation
    // says: by default the location's last component without its extension ("Stage Cues" for ".../Stage Cues.app").
    virtual QString applicationName(const QString& location);
    // The icon of the application installed at `location`: an icon theme name or an image file's path, as the
    // installation names it. None when it names none; the caller then shows a generic symbol.
    virtual std::optional<QString> applicationIcon(const QString& location);
    // Launches the application installed at `location` (or finds it running), bringing it to the front when
    // `activates`. Throws PlatformError with the platform's description when that fails.
    virtual QCoro::Task<RunningApplicationRef> openApplication(QString location, bool activates);

    // Opens a file or web address with the desktop's default handler. No text means it was handed over; otherwise
    // a sentence saying why not.
    virtual std::optional<QString> openUrl(const QUrl& url);
    // Opens as openUrl() does, then waits a short while for the opener's answer, so that a failure is told in the
    // opener's own words. No text: opened. An empty text: it failed and the platform says no more. By default
    // openUrl()'s answer, without words of its own.
    virtual QCoro::Task<std::optional<QString>> openUrlAndWait(QUrl url);

    // Asks for the application to come to the front, over other applications. It may arrive later, or not at all.
    virtual void activate(const RunningApplicationRef& application);
    // Asks for this application to come back to the front.
    virtual void activateSelf();
    // Opens a file or web address with the application installed at `applicationLocation`, bringing it to the
    // front when `activates`. Throws PlatformError with the platform's description when that fails.
    virtual QCoro::Task<> openUrlWith(QUrl url, QString applicationLocation, bool activates);

    // Foreground control of one application. Each answers whether the platform accepted the request, which
    // does not mean it has taken effect yet. Main thread. Not available unless a platform says otherwise.
    virtual bool raise(const RunningApplicationRef& application, RaiseOptions options);
    virtual bool hide(const RunningApplicationRef& application);
    virtual bool unhide(const RunningApplicationRef& application);
    // Why this desktop cannot bring the running application forward, in a user's words, so that a cue needing it
    // fails at once; none when it can be asked. Main thread.
    virtual std::optional<QString> whyCannotActivate(const RunningApplicationRef& application);
    // Whether a lookup waits on other programs to answer (where the accessibility bus tells the windows, it asks each
    // application, Quorvel among them): then a caller on the main thread makes it on a worker, so that the main thread
    // stays free to answer and one program that hangs does not freeze the window. Any thread.
    virtual bool lookupsWaitOnOthers() const { return false; }

    // Process identity, any thread. The running application with this process identifier, or null.
    virtual RunningApplicationRef runningApplication(pid_t pid);
    // When the process with this identifier started, in microseconds since 1970; it tells one process apart
    // from a later one that reuses the identifier. None when it cannot be read (or there is no such process).
    virtual std::optional<quint64> processStartMicroseconds(pid_t pid);
    virtual ProcessExistence processExistence(pid_t pid);

    // The desktop switched to another virtual desktop (workspace). Posted on the main thread.
    Notice& currentDesktopChanged() { return m_currentDesktopChanged; }

private:
    Notice m_currentDesktopChanged;
};

inline ApplicationsSnapshot Applications::snapshot(const QString& bundleIdentifier) {
    return {runningApplications(bundleIdentifier), activeApplication()};
}
inline std::optional<QString> Applications::applicationIcon(const QString&) {
    return std::nullopt;
}
inline bool Applications::raise(const RunningApplicationRef&, RaiseOptions) {
    return false;
}
inline bool Applications::hide(const RunningApplicationRef&) {
    return false;
}
inline bool Applications::unhide(const RunningApplicationRef&) {
    return false;
}
inline std::optional<QString> Applications::whyCannotActivate(const RunningApplicationRef&) {
    return std::nullopt;
}
inline RunningApplicationRef Applications::runningApplication(pid_t) {
    return nullptr;
}
inline std::optional<quint64> Applications::processStartMicroseconds(pid_t) {
    return std::nullopt;
}
inline ProcessExistence Applications::processExistence(pid_t) {
    return ProcessExistence::unknown;
}
