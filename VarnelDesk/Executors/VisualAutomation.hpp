#pragma once

#include "Platform/Accessibility.hpp"
#include "Platform/Applications.hpp"
#include "Platform/Clock.hpp"
#include "Runtime/Cancellation.hpp"
#include "Runtime/SerialQueue.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/VisualAction.hpp"

#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>
#include <vector>

// Thrown when the caller cancelled a guided action at one of its checks or while it waited.
class AutomationCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The action was cancelled."; }
    QString message() const { return QStringLiteral("The action was cancelled."); }
};

// Menus that cannot be read however the application is brought forward: the accessibility bus is off or not
// running, the application is not on it, or its menu bar shows only its titles there.
class MenusUnreachable : public InvalidSettings {
public:
    using InvalidSettings::InvalidSettings;
};

// Carries out guided actions on other applications: shortcuts, menu items, files, web addresses, opening
// applications. Every failure is an InvalidSettings with a sentence for the user, except a cancellation
// (AutomationCancelled) and a failed launch (the platform's PlatformError). Main thread.
namespace VisualAutomation {

inline constexpr std::chrono::milliseconds foregroundWait{2000};
inline constexpr std::chrono::milliseconds pollInterval{50};

QCoro::Task<> run(VisualAction action, CancellationToken token = {});

// run() for the action queue: none on success, otherwise the sentence the cue shows.
QCoro::Task<std::optional<QString>> perform(VisualAction action, CancellationToken token = {});

// The first running instance of the application that has not terminated; none when it does not run.
RunningApplicationRef runningApplication(const QString& bundleID);
RunningApplicationRef firstRunning(const std::vector<RunningApplicationRef>& applications);

// The running applications of the identifier and the one in front, read together, and the one in front alone. Where
// reading waits on other programs (Applications::lookupsWaitOnOthers()) it is made on a worker, so that this thread
// stays free to answer them: they are asked about Quorvel's own windows too.
QCoro::Task<ApplicationsSnapshot> readDesktop(QString bundleID);
QCoro::Task<RunningApplicationRef> readFront();

// Brings the application forward (launching it when none runs) and waits until it is frontmost.
QCoro::Task<RunningApplicationRef> foreground(QString bundleID, CancellationToken token = {});

// Opens a file or web address with the application of `bundleID`, or with the default handler when it is empty.
QCoro::Task<> open(QUrl url, QString bundleID, CancellationToken token = {});

// Where the application with this identifier is installed, when its bundle reports that identifier.
QString installedURL(const QString& bundleID);

} // namespace VisualAutomation

// The menu machinery shared by pressing an item and reading a whole menu bar. All Accessibility work runs on the
// serial queue "varnel.desk.menus", so presses and readings never overlap.
namespace MenuAutomation {

inline constexpr std::chrono::seconds deadline{4};
inline constexpr qint64 visitLimit = 1200;
inline constexpr qsizetype childLimit = 300;
inline constexpr std::chrono::milliseconds messagingTimeout{200};

// Bounds one menu operation: a deadline on the continuous clock and a count of elements examined.
struct Budget {
    Instant deadline;
    qint64 visits = 0;

    // A budget ending `MenuAutomation::deadline` from now.
    static Budget starting();
    // Counts one visit; throws the time message when the budget is spent.
    void visit();
    // Throws the time message when the visits exceed the limit or the deadline has passed.
    void check() const;
};

SerialQueue& queue();

// Runs a blocking body on the menu queue; the caller resumes with its value or its exception.
template <class F> QCoro::Task<std::invoke_result_t<F&>> onWorker(F body, CancellationToken token) {
    if (token.isCancelled())
        throw AutomationCancelled();
    co_return co_await queue().run(std::move(body));
}

// Throws MenusUnreachable with the sentence that says why (the accessibility bus off or not running).
void requireTrust();

// The application's menu bar; throws MenusUnreachable when the application cannot be reached, InvalidSettings
// when it shows no menu bar.
AccessibilityElementRef menuRoot(pid_t pid);

// menuRoot() on the menu queue, for a check before anything is brought forward; also throws MenusUnreachable for a bar
// that shows only its top titles (GTK 4's). The bar it finds is kept for the press that follows, so a cue looks for it
// once.
QCoro::Task<> requireMenuBar(pid_t pid, CancellationToken token = {});

// The element's children with menu wrappers replaced by their items.
std::vector<AccessibilityElementRef> entries(const AccessibilityElementRef& element, Budget& budget);

// Presses the item at the end of the path of titles in the menu bar of the process. Blocking: the body of press().
// The elements a press went through are kept (Accessibility::keptPaths()) and the next press of the path reads
// them all in one go: while the bar's window is still the main one, every step is still among the same children of its
// container with its title and the item has its role, the item is pressed without a search; otherwise the path is
// searched afresh.
void pressNow(const QStringList& path, pid_t pid);

QCoro::Task<> press(QStringList path, pid_t pid, CancellationToken token = {});

} // namespace MenuAutomation
