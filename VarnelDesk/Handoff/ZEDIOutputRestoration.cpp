/*
 * Remembers, before a presentation, which ZEDI window fills an external display, and afterwards
 * checks that it is on top there again or tries to get it there. The public coroutines hop onto
 * one serial queue, because the remembered window and the list of fullscreen windows are plain
 * globals that belong to it. A capture must come first: visibility checks and remembered-window
 * restoration compare against it, while the menu path works without one. Restoration tries ZEDI's
 * Window menu, then polls the remembered window. Positions come from the accessibility bus or,
 * failing that, from the compositor's window list.
 */
#include "Handoff/ZEDIOutputRestoration.hpp"

#include "Handoff/ZEDIForeground.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Applications.hpp"
#include "Platform/Clock.hpp"
#include "Platform/DisplayServer.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Sleep.hpp"
#include "Runtime/MainThread.hpp"
#include "Runtime/QueueNames.hpp"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unistd.h>

using namespace std::chrono_literals;

namespace ZEDIOutputGeometry {

// Compares the four edges one by one, each with its own tolerance of 8, so position and size are
// judged together. For a display from x 1920 to 3840, a window at x 1925 with width 1910 ends at
// 3835 and passes; one starting at 1930 does not.
bool fills(const QRectF& window, const QRectF& display) {
    constexpr double tolerance = 8;
    // Without this, two empty rectangles at the same place would count as a match. The negated
    // form also turns away sizes that are not numbers.
    if (!(window.width() > 0 && window.height() > 0 && display.width() > 0 && display.height() > 0))
        return false;
    // Edges are compared, not widths, so a window may stick out on both sides: from 1912 to 3848
    // over a display from 1920 to 3840 is 16 wider, yet each edge is only 8 off.
    return std::abs(window.left() - display.left()) <= tolerance &&
           std::abs(window.top() - display.top()) <= tolerance &&
           std::abs((window.left() + window.width()) - (display.left() + display.width())) <= tolerance &&
           std::abs((window.top() + window.height()) - (display.top() + display.height())) <= tolerance;
}

// Answers none both when no display matches and when several do, so callers cannot tell these
// apart and treat both as no usable display.
std::optional<quint32> uniqueDisplay(const QRectF& rect, const DisplayTable& table) {
    std::optional<quint32> found;
    for (const auto& [identifier, displayBounds] : table) {
        if (!fills(rect, displayBounds))
            continue;
        // A second match settles it, since two displays with nearly the same rectangle leave no
        // way to say which one the window is on.
        if (found)
            return std::nullopt;
        found = identifier;
    }
    return found;
}

} // namespace ZEDIOutputGeometry

namespace ZEDIOutputMenu {

// Accepts a single pattern, two entries with the first checked and the second not, and answers the
// second one's index. The marks "✓" and "" give 1; "" and "✓" give none, as do one mark or three,
// so an unexpected menu is never pressed.
std::optional<int> outputIndex(const QStringList& marks) {
    static const QStringList checkMarks{QStringLiteral("✓"), QStringLiteral("✔"), QStringLiteral("√")};
    if (marks.size() == 2 && checkMarks.contains(marks[0].trimmed()) && marks[1].trimmed().isEmpty())
        return 1;
    return std::nullopt;
}

} // namespace ZEDIOutputMenu

namespace ZEDIOutputRestoration {

namespace {

using ZEDIOutputGeometry::fills;

// What is known of the output window. Code that needs the number must test for it, because a
// capture over the bus succeeds without one when the window list gives no single match.
struct Capture {
    qint32 pid = 0;
    AccessibilityElementRef window; // none when taken from the compositor's window list
    // Only the identifier is kept. The bounds are looked up again at each check, so a display that
    // has moved is followed and one that has gone is noticed.
    quint32 display = 0;
    std::optional<quint32> windowNumber;
};

// Only ever touched on the queue.
std::optional<Capture> captured;
// Kept apart from the capture: it is filled by rememberFullScreen, whichever display the windows
// are on, and emptied by clear.
std::vector<WindowEntry> fullScreenAtStart;

// Bounds a single request. The scan deadlines below are tested between requests, so a slow reply
// can still carry a loop somewhat past its deadline.
constexpr auto messagingTimeout = 200ms;
constexpr std::size_t maximumDisplays = 16;
// Capture gives up when ZEDI has more windows than this, since a partial scan could not show that
// the output is the only match. rememberFullScreen merely stops adding.
constexpr std::size_t maximumWindows = 24;
// Menu bar items past this count are ignored, whereas a menu with more entries than the next limit
// is cancelled unread.
constexpr int maximumMenuBarItems = 32;
constexpr std::size_t maximumMenuItems = 40;

const QString zediBundleIdentifier = QStringLiteral("com.soloautomation.solopro");
const QString uninspectableText = QStringLiteral("Quorvel could not inspect ZEDI’s windows.");
const QString noOutputText = QStringLiteral(
    "No fullscreen ZEDI output was found. Make the output fullscreen on the external display before Impress Start.");
const QString severalOutputsText =
    QStringLiteral("Several ZEDI windows fill external displays. Quorvel could not identify a single output window.");
const QString rememberedText = QStringLiteral("Remembered the fullscreen window on the external display.");
const QString notFullScreenText =
    QStringLiteral("The remembered output window is no longer fullscreen on its original display.");
const QString cancelledText = QStringLiteral("Output window restoration was cancelled.");

Accessibility& ax() {
    return platform().accessibility();
}

// ZEDI's windows are read over the accessibility bus: "off" (Settings turns it on; ZEDI, already open, joins only
// once restarted) or "not running" in this session at all. Blocks: on the queue.
QString disabledBusState() {
    return ax().isAvailable() ? QStringLiteral("off") : QStringLiteral("not running");
}

// None while the bus is on.
std::optional<QString> disabledBusRestoreFailure() {
    if (ax().isEnabled())
        return std::nullopt;
    return QStringLiteral("Quorvel could not restore the output window: the accessibility bus is %1.")
        .arg(disabledBusState());
}

Instant now() {
    return platform().clock().now();
}

void mark(TransitionTiming* timing, const QString& label) {
    if (timing)
        timing->mark(label);
}

// Q_ASSERT_X disappears in builds with QT_NO_DEBUG, so there the rule rests on the callers: reach
// these functions through onQueue or from code already running on the queue.
void assertOnQueue() {
    Q_ASSERT_X(queue().isCurrent(), "ZEDIOutputRestoration", "runs on varnel.desk.output-restoration");
}

// An unreadable display list looks the same as having no displays. Inactive displays do not count
// towards the limit.
std::vector<DisplayInfo> activeDisplays() {
    const auto displays = platform().displayServer().displays();
    std::vector<DisplayInfo> active;
    if (!displays)
        return active;
    for (const DisplayInfo& display : *displays) {
        if (active.size() == maximumDisplays)
            break;
        if (display.isActive)
            active.push_back(display);
    }
    return active;
}

std::optional<QRectF> displayBounds(const DisplayTable& table, quint32 identifier) {
    for (const auto& [id, rect] : table) {
        if (id == identifier)
            return rect;
    }
    return std::nullopt;
}

// None covers both a failed read and a value of another type.
std::optional<QString> text(const AccessibilityElementRef& element, AccessibilityAttribute name) {
    const auto value = ax().attribute(element, name);
    if (const auto* found = std::get_if<QString>(&value))
        return *found;
    return std::nullopt;
}

std::optional<AccessibilityRole> roleOf(const AccessibilityElementRef& element) {
    const auto value = ax().attribute(element, AccessibilityAttribute::role);
    if (const auto* found = std::get_if<AccessibilityRole>(&value))
        return *found;
    return std::nullopt;
}

// A missing or non-boolean answer counts as false. A window that does not say whether it is
// minimized is therefore kept, while one that does not say it is a standard window is turned down.
bool isTrue(const AccessibilityElementRef& element, AccessibilityAttribute name) {
    const auto value = ax().attribute(element, name);
    const auto* flag = std::get_if<bool>(&value);
    return flag && *flag;
}

// How a press ended, in the words of the handoff's trace.
QString statusText(AccessibilityStatus status) {
    switch (status) {
    case AccessibilityStatus::success:
        return QStringLiteral("success");
    case AccessibilityStatus::failure:
        return QStringLiteral("failure");
    case AccessibilityStatus::invalidElement:
        return QStringLiteral("invalid element");
    case AccessibilityStatus::cannotComplete:
        return QStringLiteral("cannot complete");
    }
    return QString();
}

// None means the list could not be read, which callers treat as a failure; an empty list is a
// valid answer.
std::optional<std::vector<AccessibilityElementRef>> windowsOf(const AccessibilityElementRef& application) {
    const auto value = ax().attribute(application, AccessibilityAttribute::windows);
    if (const auto* list = std::get_if<std::vector<AccessibilityElementRef>>(&value))
        return *list;
    return std::nullopt;
}

// Two null elements are not the same. This matters because the focused window may be unknown and
// the captured one may be null.
bool sameElement(const AccessibilityElementRef& a, const AccessibilityElementRef& b) {
    return a && b && ax().isSameElement(a, b);
}

RunningApplicationRef frontmost() {
    return platform().applications().activeApplication();
}

bool frontmostIs(qint32 pid) {
    const auto front = frontmost();
    return front && front->processIdentifier() == pid;
}

// None when nothing is captured, and also when the display has been unplugged, is now mirrored or
// is the only active one left, because externalDisplays then leaves it out.
std::optional<QRectF> capturedDisplayBounds() {
    return captured ? displayBounds(externalDisplays(), captured->display) : std::nullopt;
}

// The first of `list` is the remembered output: by its number, or (captured without one) as ZEDI's focused window.
bool isRememberedOutput(const std::vector<WindowEntry>& list) {
    // The capture is dereferenced as soon as the list has an entry, so callers must have made sure
    // that one exists.
    if (list.empty() || list.front().pid != captured->pid)
        return false;
    if (captured->windowNumber)
        return list.front().number == *captured->windowNumber;
    // Without a number two facts stand in for it: the top window belongs to ZEDI, and ZEDI's
    // focused window is the remembered element.
    return sameElement(focusedWindow(ax().applicationElement(captured->pid)), captured->window);
}

// The remembered output is the top window of its display; anything of ours above it counts against it.
bool rememberedOutputVisible() {
    assertOnQueue();
    const auto display = capturedDisplayBounds();
    // A display is found only when something is captured, so this test also guards the dereference
    // in isRememberedOutput.
    return display && isRememberedOutput(visibleWindows(*display));
}

// On Wayland the bus tells no window its place, but sway's and KWin's lists do: the output is ZEDI's one on-screen
// window there that fills exactly one external display, remembered by the list's number alone.
QString captureFromWindowList(qint32 pid, const DisplayTable& displays) {
    DisplayServer& server = platform().displayServer();
    if (server.windowPlacesUnavailableReason())
        return QStringLiteral("Quorvel could not read where ZEDI’s windows are on this desktop.");
    const auto list = server.windowList();
    if (!list)
        return uninspectableText;
    std::size_t owned = 0;
    std::vector<std::pair<quint32, quint32>> candidates; // display, number
    for (const WindowInfo& window : *list) {
        if (window.ownerProcessIdentifier != pid)
            continue;
        // Counts every window of the process, including those off screen and those that fill no
        // display: the 25th ends the capture.
        if (++owned > maximumWindows)
            return uninspectableText;
        // Numbers are stored in 32 bits. A larger one would be cut down by the cast below and
        // could then equal another window's number.
        if (!window.isOnScreen || window.number > std::numeric_limits<quint32>::max())
            continue;
        if (const auto display = ZEDIOutputGeometry::uniqueDisplay(window.bounds, displays))
            candidates.emplace_back(*display, static_cast<quint32>(window.number));
    }
    if (candidates.empty())
        return noOutputText;
    // Two windows filling the same display are as ambiguous as two on different displays.
    if (candidates.size() > 1)
        return severalOutputsText;
    // The null window marks this kind of capture. restoreStep and controlWindowOnQueue branch on
    // it and go by the window list instead of the bus.
    captured = Capture{pid, nullptr, candidates.front().first, candidates.front().second};
    return rememberedText;
}

// The list's entry of the window remembered by number alone; none once it is gone.
std::optional<WindowInfo> listedOutput() {
    // Needs a capture to exist: it is dereferenced here without a test.
    const auto list = platform().displayServer().windowList();
    if (!list || !captured->windowNumber)
        return std::nullopt;
    const auto found = std::find_if(list->cbegin(), list->cend(),
                                    [](const WindowInfo& window) { return window.number == *captured->windowNumber; });
    if (found == list->cend())
        return std::nullopt;
    return *found;
}

// Answers a sentence for the user whether it succeeds or not; success shows in rememberedText and
// in captured being set.
QString captureOnQueue(std::optional<qint32> pid) {
    assertOnQueue();
    // Dropped before any check, so that an early return leaves nothing remembered rather than the
    // window of a previous presentation.
    captured.reset();
    Accessibility& accessibility = ax();
    if (!accessibility.isEnabled())
        return accessibility.isAvailable()
                   ? QStringLiteral(
                         "The accessibility bus is off. Turn it on in Quorvel’s Settings, then restart ZEDI.")
                   : QStringLiteral("ZEDI’s windows cannot be read: the accessibility bus (at-spi2-core) is not "
                                    "running.");
    if (!pid)
        return QStringLiteral("Quorvel could not identify a running SOLOstudio PRO process for capture.");
    const DisplayTable displays = externalDisplays();
    if (displays.empty())
        return QStringLiteral("No separate external display was detected.");

    const auto application = accessibility.applicationElement(*pid);
    // Process-wide: it bounds every later Accessibility request of this program too.
    accessibility.setMessagingTimeout(messagingTimeout);
    // Comes after the timeout is set, so that this first request to ZEDI is bounded too.
    auto windows = windowsOf(application);
    if (!windows || windows->size() > maximumWindows)
        return uninspectableText;
    // The focused window is added when the list leaves it out, so up to 25 windows may be scanned.
    // The comparison avoids adding it twice, which would make a single output look like two.
    if (const auto focused = focusedWindow(application)) {
        const bool listed = std::any_of(windows->cbegin(), windows->cend(), [&](const AccessibilityElementRef& window) {
            return sameElement(window, focused);
        });
        if (!listed)
            windows->push_back(focused);
    }

    struct Candidate {
        AccessibilityElementRef window;
        quint32 display;
        QRectF bounds;
    };
    std::vector<Candidate> candidates;
    // Separates a desktop that reports no frames at all from one where the frames are known but
    // none fills a display.
    bool anyFrame = false;
    const Instant deadline = now() + 900ms;
    for (const auto& window : *windows) {
        // Running out of time discards the candidates found so far, because an unread window might
        // be a second match.
        if (now() >= deadline)
            return QStringLiteral("ZEDI’s window list did not respond in time.");
        const auto frame = bounds(window);
        if (!frame)
            continue;
        // Set before the display test, so one readable frame is enough to keep the compositor
        // fallback from being used.
        anyFrame = true;
        const auto display = ZEDIOutputGeometry::uniqueDisplay(*frame, displays);
        if (!display)
            continue;
        // Asked only of windows that already fill a display, which spares the others a bus
        // request.
        if (isTrue(window, AccessibilityAttribute::minimized))
            continue;
        candidates.push_back({window, *display, *frame});
    }
    // A desktop that tells no window its place on the bus (Wayland) is not a window that is not full screen.
    if (!anyFrame && !windows->empty())
        return captureFromWindowList(*pid, displays);
    if (candidates.empty())
        return noOutputText;
    if (candidates.size() > 1)
        return severalOutputsText;

    const Candidate& output = candidates.front();
    // Finds the compositor's number by matching frames: the listed windows of ZEDI that lie within
    // the tolerance of the output's frame.
    std::vector<WindowEntry> owned;
    for (const WindowEntry& entry : visibleWindows(output.bounds)) {
        if (entry.pid == *pid)
            owned.push_back(entry);
    }
    std::optional<quint32> number;
    // With no match or several, the capture still succeeds without a number. Restoration then goes
    // by focus, while the experiment's prerequisite check refuses.
    if (owned.size() == 1)
        number = owned.front().number;
    captured = Capture{*pid, output.window, output.display, number};
    return rememberedText;
}

// Answers the first obstacle, or none when every check holds. The order matters: the lines after
// the capture test dereference it.
std::optional<QString> prerequisiteFailureOnQueue(qint32 pid) {
    assertOnQueue();
    if (!ax().isEnabled())
        return QStringLiteral("The accessibility bus is %1.").arg(disabledBusState());
    // Every later check asks which window is on top of the audience display.
    if (const auto reason = platform().displayServer().windowPlacesUnavailableReason())
        return QStringLiteral("%1 Quorvel cannot check ZEDI’s output window here.").arg(*reason);
    if (!captured)
        return QStringLiteral("No ZEDI output was captured at Impress Start.");
    if (captured->pid != pid)
        return QStringLiteral("The capture belongs to a different ZEDI process.");
    // Stricter than restoration, since windowVisibilityOnQueue and the display sampler recognise
    // the output by its number alone.
    if (!captured->windowNumber)
        return QStringLiteral("The captured ZEDI output has no unambiguous window ID.");
    if (!capturedDisplayBounds())
        return QStringLiteral("The captured external display is unavailable.");
    return std::nullopt;
}

// Tells whether the output is on top of its display once our own mask window is disregarded.
// Without a numbered capture or its display, the answer keeps its default values.
Visibility windowVisibilityOnQueue(std::optional<quint32> maskNumber) {
    assertOnQueue();
    if (!captured || !captured->windowNumber)
        return {};
    const auto display = capturedDisplayBounds();
    if (!display)
        return {};
    const auto list = visibleWindows(*display);
    const qint32 own = getpid();
    // The process is compared as well as the number, so only a window of this program can pass as
    // the mask. With no mask number given, nothing matches.
    const auto isMask = [&](const WindowEntry& entry) {
        return maskNumber && entry.number == *maskNumber && entry.pid == own;
    };
    Visibility answer;
    // Skips the mask only where it lies on top. With mask, output, other from front to back, the
    // output counts as visible; with other, mask, output, the first entry that is not the mask is
    // the other window, so it does not.
    const auto first = std::find_if_not(list.cbegin(), list.cend(), isMask);
    answer.output = first != list.cend() && first->pid == captured->pid && first->number == *captured->windowNumber;
    if (maskNumber) {
        answer.maskFrontmost = !list.empty() && isMask(list.front());
        answer.maskListed = std::any_of(list.cbegin(), list.cend(), isMask);
    }
    return answer;
}

// The window server's containment: the minimum edges belong to the rectangle, the maximum edges to its neighbour
// (QRectF::contains takes both), so a centre on the seam between two displays lies on one of them only.
bool containsPoint(const QRectF& rect, const QPointF& point) {
    // For displays spanning 0 to 1920 and 1920 to 3840, a centre at x 1920 belongs to the second
    // one only.
    return point.x() >= rect.left() && point.x() < rect.left() + rect.width() && point.y() >= rect.top() &&
           point.y() < rect.top() + rect.height();
}

// A standard window of ZEDI other than the output, centred on the built-in display.
std::optional<QRectF> controlBounds(const AccessibilityElementRef& window, const QRectF& builtIn) {
    // Reads the capture without testing it, so callers must have checked that one exists.
    if (!window || sameElement(window, captured->window))
        return std::nullopt;
    if (!isTrue(window, AccessibilityAttribute::standardWindow))
        return std::nullopt;
    if (isTrue(window, AccessibilityAttribute::minimized))
        return std::nullopt;
    const auto frame = bounds(window);
    // The centre decides, so a window may hang over the edge. On a built-in display 1440 wide, a
    // window of width 800 at x 1000 has its centre at 1400 and counts; at x 1100 the centre is
    // 1500 and it does not.
    if (!frame || !(frame->width() > 0 && frame->height() > 0) || !containsPoint(builtIn, frame->center()))
        return std::nullopt;
    return frame;
}

// Captured from the compositor's list, where the bus tells no frame to compare with: the control window is ZEDI's
// window in front on the built-in display, other than the output.
bool listedControlInFront(qint32 pid, const QRectF& builtIn) {
    const auto list = platform().displayServer().windowList();
    // An unreadable list is treated as an empty one and leads to false.
    for (const WindowInfo& window : list.value_or(std::vector<WindowInfo>{})) {
        if (!window.isOnScreen || !(window.bounds.width() > 0 && window.bounds.height() > 0) ||
            !containsPoint(builtIn, window.bounds.center()))
            continue;
        // The first window centred on the built-in display decides, whoever owns it: another
        // program's window in front gives false even if ZEDI has one behind it.
        return window.ownerProcessIdentifier == pid && window.number != captured->windowNumber;
    }
    return false;
}

// True only when the control window is already found in place. With raise set it may ask for a
// window to come forward, but it still answers false then, so the caller has to ask again to learn
// the outcome.
bool controlWindowOnQueue(qint32 pid, bool raise) {
    assertOnQueue();
    if (!ax().isEnabled() || !captured || captured->pid != pid || !frontmostIs(pid))
        return false;
    const auto builtIn = internalDisplay();
    if (!builtIn)
        return false;
    // Nothing here raises one window of ZEDI's that the bus cannot name; the next check tells.
    if (!captured->window)
        return !raise && listedControlInFront(pid, *builtIn);
    const auto application = ax().applicationElement(pid);
    ax().setElementMessagingTimeout(application, messagingTimeout);

    // Both sources must agree: the bus names the focused window and its frame, and the window list
    // must show an on-screen window of ZEDI with the same frame.
    if (const auto control = controlBounds(focusedWindow(application), *builtIn)) {
        const auto list = platform().displayServer().windowList();
        for (const WindowInfo& window : list.value_or(std::vector<WindowInfo>{})) {
            if (!window.isOnScreen || window.ownerProcessIdentifier != pid)
                continue;
            // A window of the output's number is never the control window.
            if (captured->windowNumber && window.number == *captured->windowNumber)
                continue;
            // Position and size are each compared to within 8. This is narrower than fills, which
            // would let a width differ by 16.
            if (std::abs(window.bounds.left() - control->left()) <= 8 &&
                std::abs(window.bounds.top() - control->top()) <= 8 &&
                std::abs(window.bounds.width() - control->width()) <= 8 &&
                std::abs(window.bounds.height() - control->height()) <= 8)
                return true;
        }
    }
    if (!raise)
        return false;

    const auto windows = windowsOf(application);
    if (!windows || windows->size() > maximumWindows)
        return false;
    // Checked before each window; if time runs out nothing is raised, because uniqueness has not
    // been shown.
    const Instant deadline = now() + 500ms;
    AccessibilityElementRef candidate;
    for (const auto& window : *windows) {
        if (now() >= deadline)
            return false;
        if (!controlBounds(window, *builtIn))
            continue;
        if (candidate)
            return false; // ambiguous
        candidate = window;
    }
    // The scan takes time in which the user may have switched programs, so the front is checked
    // again just before raising.
    if (candidate && frontmostIs(pid))
        ax().performActionStatus(candidate, AccessibilityAction::raise);
    return false;
}

// The remembered windows still open under the same process that lost their full screen; none when the list cannot
// be read.
std::optional<std::vector<quint32>> windowsOutOfFullScreen() {
    const auto list = platform().displayServer().windowList();
    if (!list)
        return std::nullopt;
    std::vector<quint32> numbers;
    for (const WindowEntry& entry : fullScreenAtStart) {
        const auto window = std::find_if(list->begin(), list->end(), [&](const WindowInfo& info) {
            return info.number == entry.number && info.ownerProcessIdentifier == entry.pid;
        });
        // A window that has been closed is not in the list and is passed over, so it cannot count
        // as having lost full screen.
        if (window != list->end() && !window->isFullScreen)
            numbers.push_back(entry.number);
    }
    return numbers;
}

// None means there was nothing to do: no windows remembered, or none of those still open has lost
// its full screen. Otherwise the answer says what happened, with true only for a confirmed return.
std::optional<Restoration> giveBackFullScreenOnQueue() {
    if (fullScreenAtStart.empty())
        return std::nullopt;
    const auto before = windowsOutOfFullScreen();
    if (!before)
        return Restoration{
            QStringLiteral("Quorvel could not read the desktop’s windows, so it could not tell whether ZEDI’s "
                           "output window is still full screen."),
            false};
    if (before->empty())
        return std::nullopt;
    // Only the windows that lost their full screen are asked; those still full screen are left
    // alone.
    for (const quint32 number : *before)
        platform().displayServer().makeFullScreen(number);
    // Success is judged by reading the list again, not by the requests. If two windows had lost
    // full screen and one got it back, one number remains and the answer is false; an unreadable
    // list is a failure too.
    const auto after = windowsOutOfFullScreen();
    if (after && after->empty())
        return Restoration{
            QStringLiteral("The show had taken ZEDI’s output window out of full screen; it is full screen again."),
            true};
    return Restoration{QStringLiteral("The show took ZEDI’s output window out of full screen, and the desktop "
                                      "did not make it full screen again."),
                       false};
}

// Removes white space and letter case from the comparison, no-break spaces included: "SOLOstudio
// PRO" becomes "solostudiopro".
QString normalisedTitle(const QString& title) {
    QString compact;
    for (const QChar c : title) {
        if (!c.isSpace())
            compact.append(c);
    }
    return compact.toLower();
}

} // namespace

// The trace shows a failure together with its sentence, as in failed("..."), and the other
// outcomes as a bare word.
QString Attempt::caseText() const {
    switch (kind) {
    case Kind::failed:
        return QStringLiteral("failed(\"%1\")").arg(message);
    case Kind::visible:
        return QStringLiteral("visible");
    case Kind::pending:
        break;
    }
    return QStringLiteral("pending");
}

SerialQueue& queue() {
    return SerialQueue::named(QueueNames::outputRestoration, SerialQueue::Priority::interactive);
}

// Keeps active displays that are neither built in nor mirrored. A laptop panel mirrored to a
// projector gives an empty table, while two separate external displays without a panel are both
// listed.
DisplayTable externalDisplays() {
    const auto active = activeDisplays();
    DisplayTable table;
    // A lone display is never a separate audience display, built in or not.
    if (active.size() < 2)
        return table;
    for (const DisplayInfo& display : active) {
        if (!display.isBuiltIn && !display.isMirrored)
            table.emplace_back(display.identifier, display.bounds);
    }
    return table;
}

// None when no active display is built in; the control window check then answers false.
std::optional<QRectF> internalDisplay() {
    for (const DisplayInfo& display : activeDisplays()) {
        if (display.isBuiltIn)
            return display.bounds;
    }
    return std::nullopt;
}

// Needs both position and size. If either is missing there is no frame, and that is what sends
// captureOnQueue to the window list.
std::optional<QRectF> bounds(const AccessibilityElementRef& element) {
    const auto position = ax().attribute(element, AccessibilityAttribute::position);
    const auto size = ax().attribute(element, AccessibilityAttribute::size);
    const auto* point = std::get_if<QPointF>(&position);
    const auto* extent = std::get_if<QSizeF>(&size);
    if (!point || !extent)
        return std::nullopt;
    return QRectF(*point, *extent);
}

// Null when the application reports no active window; sameElement and controlBounds both accept
// that.
AccessibilityElementRef focusedWindow(const AccessibilityElementRef& application) {
    const auto value = ax().attribute(application, AccessibilityAttribute::activeWindow);
    if (const auto* window = std::get_if<AccessibilityElementRef>(&value))
        return *window;
    return nullptr;
}

// A failed read and an element without children both give an empty list.
std::vector<AccessibilityElementRef> children(const AccessibilityElementRef& element) {
    const auto value = ax().attribute(element, AccessibilityAttribute::children);
    if (const auto* list = std::get_if<std::vector<AccessibilityElementRef>>(&value))
        return *list;
    return {};
}

// Keeps the window list's order, and callers take the first entry as the top window. Only windows
// filling the rectangle are listed, so a small dialog above the output does not change the answer.
std::vector<WindowEntry> visibleWindows(const QRectF& rect) {
    std::vector<WindowEntry> entries;
    const auto list = platform().displayServer().windowList();
    // An unreadable list gives no entries, so the output counts as not visible rather than being
    // assumed so.
    if (!list)
        return entries;
    for (const WindowInfo& window : *list) {
        if (!window.isOnScreen || window.number > std::numeric_limits<quint32>::max())
            continue;
        if (fills(window.bounds, rect))
            entries.push_back({window.ownerProcessIdentifier, static_cast<quint32>(window.number)});
    }
    return entries;
}

QCoro::Task<QString> capture(std::optional<qint32> pid) {
    co_return co_await onQueue([pid] { return captureOnQueue(pid); });
}

// Forgets both memories in one queue job, so no other work on the queue can see one cleared and
// the other not.
QCoro::Task<void> clear() {
    co_await onQueue([] {
        captured.reset();
        fullScreenAtStart.clear();
    });
}

QCoro::Task<void> rememberFullScreen(qint32 pid) {
    co_await onQueue([pid] {
        // Emptied before the list is read, so a failed read leaves nothing remembered instead of
        // windows from an earlier start.
        fullScreenAtStart.clear();
        const auto list = platform().displayServer().windowList();
        if (!list)
            return;
        for (const WindowInfo& window : *list) {
            if (window.ownerProcessIdentifier == pid && window.isFullScreen &&
                window.number <= std::numeric_limits<quint32>::max() && fullScreenAtStart.size() < maximumWindows)
                fullScreenAtStart.push_back({pid, static_cast<quint32>(window.number)});
        }
    });
}

QCoro::Task<std::optional<Restoration>> giveBackFullScreen() {
    co_return co_await onQueue(&giveBackFullScreenOnQueue);
}

QCoro::Task<bool> hasExternalDisplay() {
    co_return co_await onQueue([] { return !externalDisplays().empty(); });
}

QCoro::Task<std::optional<QString>> experimentPrerequisiteFailure(qint32 pid) {
    co_return co_await onQueue([pid] { return prerequisiteFailureOnQueue(pid); });
}

// Answers the display as it was at capture, without checking that it is still connected;
// experimentPrerequisiteFailure does that.
QCoro::Task<std::optional<quint32>> experimentAudienceDisplay() {
    co_return co_await onQueue([]() -> std::optional<quint32> {
        if (!captured)
            return std::nullopt;
        return captured->display;
    });
}

QCoro::Task<Visibility> experimentWindowVisibility(std::optional<quint32> maskNumber) {
    co_return co_await onQueue([maskNumber] { return windowVisibilityOnQueue(maskNumber); });
}

QCoro::Task<bool> experimentControlWindow(qint32 pid, bool raise) {
    co_return co_await onQueue([pid, raise] { return controlWindowOnQueue(pid, raise); });
}

QCoro::Task<bool> experimentSelectOutput(std::shared_ptr<TransitionTiming> timing) {
    // The frame keeps the trace alive; the work captures only plain pointers, because g++ 12 may destroy a
    // lambda temporary inside a co_await expression twice.
    TransitionTiming* trace = timing.get();
    co_return co_await onQueue([trace] { return selectOutputFromMenu(trace); });
}

// Only watches and writes trace marks; it changes no window. It ends when the output is on top,
// when cancelled, or after six seconds.
QCoro::Task<void> observeDisplay(std::shared_ptr<TransitionTiming> timing, CancellationToken token) {
    const QString unavailable =
        QStringLiteral("Display sampling unavailable: no captured window ID on an active external display");
    struct Target {
        quint32 display;
        quint32 number;
    };
    // Copies what the sampler needs while on the owning queue, as captured may not be read from
    // the sampler's. A later clear or capture does not change what is being watched.
    const auto target = co_await onQueue([]() -> std::optional<Target> {
        if (!captured || !captured->windowNumber)
            return std::nullopt;
        return Target{captured->display, *captured->windowNumber};
    });
    if (!target) {
        mark(timing.get(), unavailable);
        co_return;
    }
    // The sampler stays off the output-restoration queue, so restoration work can run while it watches.
    auto& sampler = SerialQueue::named(QueueNames::displaySampler, SerialQueue::Priority::background);
    TransitionTiming* trace = timing.get();
    // These pointers lead into this coroutine's frame, which stays in place while it is suspended
    // at the co_await below.
    const CancellationToken* cancellation = &token;
    const QString* unavailableText = &unavailable;
    co_await sampler.run([trace, cancellation, target = *target, unavailableText] {
        const CancellationToken& token = *cancellation;
        const auto display = displayBounds(externalDisplays(), target.display);
        if (!display) {
            mark(trace, *unavailableText);
            return;
        }
        // Collected once before sampling, so an Impress process that starts later is not
        // recognised as the presenter.
        QSet<qint32> keynote;
        for (const auto& application :
             platform().applications().runningApplications(ZEDIForeground::keynoteBundleIdentifier))
            keynote.insert(application->processIdentifier());
        // These flags let each mark appear at most once. If the polls find Impress, Impress, then
        // the output, the trace gets the seen mark, the no longer seen mark and the final one.
        bool keynoteSeen = false;
        bool keynoteGone = false;
        bool outputSeen = false;
        const Instant deadline = now() + 6s;
        while (!outputSeen && !token.isCancelled() && now() < deadline) {
            const auto list = visibleWindows(*display);
            const WindowEntry* first = list.empty() ? nullptr : &list.front();
            if (first && keynote.contains(first->pid)) {
                if (!keynoteSeen)
                    mark(trace, QStringLiteral("Sampler saw a fullscreen-sized Impress window"));
                keynoteSeen = true;
                outputSeen = first->number == target.number;
            } else {
                // An empty list also lands here, so Impress counts as gone even when no window
                // fills the display.
                if (keynoteSeen && !keynoteGone) {
                    mark(trace, QStringLiteral("Sampler no longer sees Impress as the top fullscreen-sized window"));
                    keynoteGone = true;
                }
                outputSeen = first && first->number == target.number;
            }
            if (!outputSeen)
                blockingSleepFor(50ms, token); // cancelled: the loop test ends it
        }
        // Tested again because the loop also ends on cancellation and timeout, and neither may
        // claim that the window was seen.
        if (outputSeen)
            mark(trace, QStringLiteral("Sampler saw the captured ZEDI window at the front of the external display"));
    });
}

// Opens ZEDI's Window menu and presses the second of its two entries for the program. True means
// the press was accepted, not that the output is visible, which the caller must check. It needs no
// capture: the target is whatever ZEDI process is in front.
bool selectOutputFromMenu(TransitionTiming* timing) {
    assertOnQueue();
    if (externalDisplays().empty())
        return false;
    const auto front = frontmost();
    if (!front || front->desktopEntryId() != zediBundleIdentifier || front->isTerminated())
        return false;
    const qint32 pid = front->processIdentifier();
    Accessibility& accessibility = ax();
    accessibility.setMessagingTimeout(messagingTimeout);
    const auto application = accessibility.applicationElement(pid);

    const auto menuBarValue = accessibility.attribute(application, AccessibilityAttribute::menuBar);
    const auto* menuBar = std::get_if<AccessibilityElementRef>(&menuBarValue);
    // Both tests are needed, since the value may be of another type or may hold a null element.
    if (!menuBar || !*menuBar)
        return false;
    AccessibilityElementRef windowItem;
    // Counted rather than stopped at the first hit, because two items with a matching title would
    // leave the choice open.
    int qualifying = 0;
    const auto barItems = children(*menuBar);
    for (std::size_t i = 0; i < barItems.size() && i < static_cast<std::size_t>(maximumMenuBarItems); ++i) {
        const QString title = text(barItems[i], AccessibilityAttribute::title).value_or(QString());
        if (title == QStringLiteral("Window") || title == QStringLiteral("Vindu")) {
            ++qualifying;
            windowItem = barItems[i];
        }
    }
    if (qualifying != 1 || !frontmostIs(pid))
        return false;
    // Opening the menu requires a plain success, whereas the entry's press further down also
    // accepts an unfinished reply.
    if (accessibility.performActionStatus(windowItem, AccessibilityAction::press) != AccessibilityStatus::success)
        return false;

    mark(timing, QStringLiteral("ZEDI Window menu opened"));
    const Instant deadline = now() + 2s;
    // The last menu seen whose entries did not fit. It is kept so that leaving the loop by break
    // or by the deadline can still close it.
    AccessibilityElementRef openMenu;
    // Always answers false, so that a refusal can close the menu and return in one statement.
    const auto cancel = [&](const AccessibilityElementRef& menu) {
        accessibility.performActionStatus(menu, AccessibilityAction::cancel);
        return false;
    };
    // Makes at most three passes: the third ends in a return whatever it finds. The two-second
    // deadline matters only when replies are slow.
    for (int poll = 1; now() < deadline; ++poll) {
        // Leaves by break, not return, so that the menu is still cancelled after the loop.
        if (!frontmostIs(pid))
            break;
        // Waits before the first look too, which gives the menu time to appear after the press.
        blockingSleepFor(80ms);
        AccessibilityElementRef menu;
        for (const auto& child : children(windowItem)) {
            if (roleOf(child) == AccessibilityRole::menu) {
                menu = child;
                break;
            }
        }
        if (!menu) {
            if (poll == 3)
                return false;
            // The menu seen on an earlier pass is gone, so there is nothing left to cancel.
            openMenu = nullptr;
            continue;
        }
        const auto items = children(menu);
        if (items.size() > maximumMenuItems)
            return cancel(menu);
        std::vector<AccessibilityElementRef> entries;
        for (const auto& item : items) {
            if (now() >= deadline)
                return cancel(menu);
            if (roleOf(item) != AccessibilityRole::menuItem)
                continue;
            const auto title = text(item, AccessibilityAttribute::title);
            if (title && normalisedTitle(*title) == QStringLiteral("solostudiopro"))
                entries.push_back(item);
        }
        // Runs parallel to entries. An entry without a check mark adds an empty string, so an
        // index into the marks is also valid for the entries.
        QStringList marks;
        for (const auto& entry : entries)
            marks.append(text(entry, AccessibilityAttribute::checkMark).value_or(QString()));
        const auto index = ZEDIOutputMenu::outputIndex(marks);
        if (!index) {
            if (poll == 3)
                return cancel(menu);
            openMenu = menu;
            continue;
        }
        // Within bounds, because outputIndex answers 1 only for exactly two marks.
        const auto& target = entries[static_cast<std::size_t>(*index)];
        // Reading the menu took several requests, so owner, enabled state, time and front are
        // checked again right before the press.
        if (accessibility.processIdentifier(target) != pid || !isTrue(target, AccessibilityAttribute::enabled) ||
            now() >= deadline || !frontmostIs(pid))
            return cancel(menu);
        mark(timing, QStringLiteral("Second ZEDI Window entry selected via Accessibility"));
        const AccessibilityStatus status = accessibility.performActionStatus(target, AccessibilityAction::press);
        mark(timing, QStringLiteral("Output item press returned (%1)").arg(statusText(status)));
        // An unfinished reply does not show that the press had no effect, so it counts as
        // accepted, and restore then looks for the window itself.
        if (status == AccessibilityStatus::success || status == AccessibilityStatus::cannotComplete)
            return true;
        return cancel(menu);
    }
    if (openMenu)
        cancel(openMenu);
    return false;
}

// One pass of the fallback. Failed is final, pending asks the caller to come again, and visible is
// answered only after looking at the window list. Passes 0 and 2 may raise the window; the others
// only look.
Attempt restoreStep(int attempt) {
    assertOnQueue();
    if (const auto busOff = disabledBusRestoreFailure())
        return Attempt::failed(*busOff);
    Accessibility& accessibility = ax();
    if (!captured)
        return Attempt::failed(QStringLiteral(
            "No output window was remembered. Use Quorvel’s Impress Start while the external output is visible."));
    if (!frontmostIs(captured->pid))
        return Attempt::failed(QStringLiteral("ZEDI is no longer in front. Quorvel left the output window alone."));
    const auto display = capturedDisplayBounds();
    if (!display)
        return Attempt::failed(QStringLiteral("The original external display is unavailable."));
    if (!captured->window) {
        // Remembered from the compositor's list: checked there; nothing here raises it.
        const auto listed = listedOutput();
        // A window missing from the list or off screen may come back, so this is worth another
        // pass, unlike one that is on screen with the wrong frame.
        if (!listed || !listed->isOnScreen)
            return Attempt::pending();
        if (!fills(listed->bounds, *display))
            return Attempt::failed(notFullScreenText);
        return isRememberedOutput(visibleWindows(listed->bounds)) ? Attempt::visible() : Attempt::pending();
    }
    if (accessibility.processIdentifier(captured->window) != captured->pid)
        return Attempt::pending();
    const auto frame = bounds(captured->window);
    if (!frame)
        return Attempt::pending();
    // Comes before the raise, so that a window which has been moved or resized is not pulled to
    // the front.
    if (!fills(*frame, *display))
        return Attempt::failed(notFullScreenText);
    // Looked at before anything is requested, so an output that is already visible is left
    // untouched.
    if (isRememberedOutput(visibleWindows(*frame)))
        return Attempt::visible();
    // The pass between the two raises only looks, giving the first one time to take effect. The
    // second goes further and also tries to make the window active.
    if (attempt == 0 || attempt == 2) {
        if (accessibility.performActionStatus(captured->window, AccessibilityAction::raise) ==
            AccessibilityStatus::invalidElement)
            return Attempt::pending();
        if (attempt == 2 && accessibility.isAttributeSettable(captured->window, AccessibilityAttribute::active) == true)
            accessibility.setAttribute(captured->window, AccessibilityAttribute::active, true);
    }
    // Pending even after a raise that succeeded, since only the next pass can show whether it
    // worked.
    return Attempt::pending();
}

// Each check is its own job on the queue and the waits happen outside it, so other work can run in
// between. True is answered only after the remembered window was seen on top.
QCoro::Task<Restoration> restore(std::shared_ptr<TransitionTiming> timing, CancellationToken token) {
    TransitionTiming* trace = timing.get();
    if (auto busOff = co_await onQueue(&disabledBusRestoreFailure))
        co_return Restoration{std::move(*busOff), false};
    mark(trace, QStringLiteral("Output restoration started"));

    const bool selected = co_await onQueue([trace] { return selectOutputFromMenu(trace); });
    mark(trace, selected ? QStringLiteral("Window menu request returned")
                         : QStringLiteral("Window menu path unavailable; trying remembered-window fallback"));

    // Once the menu press is accepted the fallback is not tried: this block returns in every case.
    if (selected) {
        // Up to six checks, each after a wait of 250 ms, so about 1.5 seconds at most plus the
        // time of the checks.
        for (int check = 1; check <= 6; ++check) {
            if (co_await sleepFor(250ms, token) == SleepResult::cancelled)
                co_return Restoration{cancelledText, false};
            // Compares with the capture, so with nothing captured the checks stay false and the
            // result is the unconfirmed one.
            const bool visible = co_await onQueue([] { return rememberedOutputVisible(); });
            mark(trace, QStringLiteral("Post-menu visibility check %1 · visible=%2")
                            .arg(check)
                            .arg(visible ? QStringLiteral("true") : QStringLiteral("false")));
            if (visible)
                co_return Restoration{QStringLiteral("Selected the second SOLOstudio PRO menu entry. The remembered "
                                                     "output window is visible."),
                                      true};
        }
        co_return Restoration{QStringLiteral("Selected the second SOLOstudio PRO menu entry. Quorvel could not "
                                             "independently confirm the external output is visible."),
                              false};
    }

    // Seven passes with six waits of 300 ms between them, about 1.8 seconds of waiting. The first
    // runs at once, and the trace numbers them from 1 to 7.
    for (int attempt = 0; attempt <= 6; ++attempt) {
        if (token.isCancelled())
            co_return Restoration{cancelledText, false};
        const Attempt result = co_await onQueue([attempt] { return restoreStep(attempt); });
        mark(trace, QStringLiteral("Remembered-window fallback check %1 · %2").arg(attempt + 1).arg(result.caseText()));
        switch (result.kind) {
        case Attempt::Kind::visible:
            co_return Restoration{QStringLiteral("The remembered output window is visible on the external display."),
                                  true};
        case Attempt::Kind::failed:
            co_return Restoration{result.message, false};
        // Leaves only the switch; the loop goes on to the wait below.
        case Attempt::Kind::pending:
            break;
        }
        // Skips a wait that no further check would follow.
        if (attempt == 6)
            break;
        if (co_await sleepFor(300ms, token) == SleepResult::cancelled)
            co_return Restoration{cancelledText, false};
    }
    co_return Restoration{
        QStringLiteral("The desktop did not confirm the remembered window was visible. Quorvel could not "
                       "verify the two Window menu entries."),
        false};
}

} // namespace ZEDIOutputRestoration
