#pragma once

#include "Handoff/TransitionTiming.hpp"
#include "Platform/Accessibility.hpp"
#include "Runtime/Cancellation.hpp"
#include "Runtime/SerialQueue.hpp"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Displays by identifier with their bounds, in the platform's order.
using DisplayTable = std::vector<std::pair<quint32, QRectF>>;

// Pure geometry of the output window. Rectangles are in the one global space (top left of the main display, y down).
namespace ZEDIOutputGeometry {
// Both rectangles are non-empty and every edge agrees within 8 points (inclusive).
bool fills(const QRectF& window, const QRectF& display);
// The one display of the table that `rect` fills; none when no display or several qualify.
std::optional<quint32> uniqueDisplay(const QRectF& rect, const DisplayTable& table);
} // namespace ZEDIOutputGeometry

// Which of ZEDI's Window-menu output entries to press.
namespace ZEDIOutputMenu {
// 1 for exactly two entries whose first is check-marked and whose second is not; otherwise none.
std::optional<int> outputIndex(const QStringList& marks);
} // namespace ZEDIOutputMenu

// ZEDI's fullscreen output window on the external display: remembered at Keynote Start, watched and brought back
// after a Stop. Everything that touches Accessibility, the window list or the remembered window runs on the serial
// queue "varnel.desk.output-restoration"; the asynchronous operations are called from the main thread and suspend
// there meanwhile.
namespace ZEDIOutputRestoration {

// One on-screen window of the window list.
struct WindowEntry {
    qint32 pid = 0;
    quint32 number = 0;
    bool operator==(const WindowEntry&) const = default;
};

// Whether the output is the top window of the audience display, and where this program's mask stands.
struct Visibility {
    bool output = false;
    std::optional<bool> maskFrontmost; // none without a mask number
    std::optional<bool> maskListed;
    bool operator==(const Visibility&) const = default;
};

// One attempt of the remembered-window fallback.
struct Attempt {
    enum class Kind { failed, visible, pending };
    Kind kind = Kind::pending;
    QString message; // why, when failed

    static Attempt failed(QString text) { return {Kind::failed, std::move(text)}; }
    static Attempt visible() { return {Kind::visible, {}}; }
    static Attempt pending() { return {Kind::pending, {}}; }
    // "visible", "pending" or failed("<message>"), as trace marks print it.
    QString caseText() const;
    bool operator==(const Attempt&) const = default;
};

// What a restoration says for the log, and whether the output was seen in front at the end.
struct Restoration {
    QString message;
    bool verified = false;
    bool operator==(const Restoration&) const = default;
};

SerialQueue& queue();

// Runs `work` on the queue; the caller resumes with its result on the main thread.
template <class F> QCoro::Task<std::invoke_result_t<F&>> onQueue(F work) {
    co_return co_await queue().run(std::move(work));
}

// Keynote Start: remembers the one ZEDI window that fills exactly one external display; the answer is the
// message for the log.
QCoro::Task<QString> capture(std::optional<qint32> pid);
// Forgets the remembered output and full-screen windows.
QCoro::Task<void> clear();
// Impress Start, before the show: remembers which of ZEDI's windows the desktop shows full screen. A show on the same
// output can take that from them (sway keeps one full-screen view per workspace) and nothing gives it back.
QCoro::Task<void> rememberFullScreen(qint32 pid);
// Once the show has ended: asks the desktop to make each remembered window that is no longer full screen full screen
// again, and reads back whether it is. None when none had lost it.
QCoro::Task<std::optional<Restoration>> giveBackFullScreen();
// Whether an active display is neither built in nor mirrored, with at least two displays active.
QCoro::Task<bool> hasExternalDisplay();

// The preferred handoff's probes. None when every prerequisite holds, else the refusal.
QCoro::Task<std::optional<QString>> experimentPrerequisiteFailure(qint32 pid);
QCoro::Task<std::optional<quint32>> experimentAudienceDisplay();
QCoro::Task<Visibility> experimentWindowVisibility(std::optional<quint32> maskNumber);
// Whether ZEDI's control window is in front on the built-in display; with `raise`, raises the one candidate
// instead (and answers false: the next check tells).
QCoro::Task<bool> experimentControlWindow(qint32 pid, bool raise);
QCoro::Task<bool> experimentSelectOutput(std::shared_ptr<TransitionTiming> timing);

// Samples the audience display every 50 ms for up to 6 s while a Stop is sent, marking what comes and goes in
// front. Ends early when `token` is cancelled.
QCoro::Task<void> observeDisplay(std::shared_ptr<TransitionTiming> timing, CancellationToken token = {});

// After a Stop: ZEDI's Window menu first, else the remembered window, each verified. Waits between checks end
// early when `token` is cancelled.
QCoro::Task<Restoration> restore(std::shared_ptr<TransitionTiming> timing, CancellationToken token = {});

// The synchronous pieces, for work already on the queue (and the sampler).
DisplayTable externalDisplays();
std::optional<QRectF> internalDisplay();
std::optional<QRectF> bounds(const AccessibilityElementRef& element);
AccessibilityElementRef focusedWindow(const AccessibilityElementRef& application);
std::vector<AccessibilityElementRef> children(const AccessibilityElementRef& element);
// The on-screen windows that fill `rect`, front to back.
std::vector<WindowEntry> visibleWindows(const QRectF& rect);
// Presses the unmarked second "SOLOstudio PRO" entry of the frontmost ZEDI's Window menu; true when pressed.
bool selectOutputFromMenu(TransitionTiming* timing);
// One fallback attempt (0 to 6) on the remembered window.
Attempt restoreStep(int attempt);

} // namespace ZEDIOutputRestoration
