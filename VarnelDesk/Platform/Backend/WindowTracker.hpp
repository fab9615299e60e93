#pragma once

#include <QRectF>
#include <QString>

#include <optional>
#include <sys/types.h>
#include <vector>

// One top-level window as a Wayland compositor reports it, native or Xwayland alike.
struct DesktopWindow {
    quint64 id = 0;   // the compositor's own number for it
    pid_t pid = 0;    // 0 when the compositor does not say
    QString appId;    // the Wayland app_id, or WM_CLASS's class on Xwayland
    QString instance; // WM_CLASS's instance on Xwayland
    QString title;
    bool focused = false;
    bool minimized = false; // hidden by the desktop (minimised, or in a scratchpad)
    // Where it is, in Qt's global coordinates (the compositor's layout, as QScreen::geometry() has the outputs);
    // empty when the compositor does not say.
    QRectF bounds;
    bool onScreen = true; // shown on an output now: not hidden, not on a workspace or desktop out of sight
    bool fullScreen = false;

    bool operator==(const DesktopWindow&) const = default;
};

// The windows of a Wayland session, read from the compositor's own channel (sway's IPC, a KWin script, AT-SPI), and
// foreground control where it allows it. Reading from any thread; the rest on the main thread.
class WindowTracker {
public:
    virtual ~WindowTracker() = default;

    // The top-level windows, the focused one first where the compositor says; none when they cannot be read.
    virtual std::optional<std::vector<DesktopWindow>> windows() = 0;
    // Asks for the window to come forward with the keyboard focus, to be hidden, to come back. False when the
    // request could not be made.
    virtual bool activate(const DesktopWindow& window) = 0;
    virtual bool minimize(const DesktopWindow& window) = 0;
    virtual bool restore(const DesktopWindow& window) = 0;
    // Asks for the window to be full screen on its output again; false where the compositor takes no such request.
    // Any thread.
    virtual bool makeFullScreen(const DesktopWindow& /*window*/) { return false; }
    // Why no window can be brought forward on this desktop, in a user's words; none when one can.
    virtual std::optional<QString> activationUnavailableReason() { return std::nullopt; }
    // The same, naming the application a cue wanted forward.
    virtual std::optional<QString> activationUnavailableReasonFor(const QString& /*applicationName*/) {
        return activationUnavailableReason();
    }
    // Whether a reading waits on other programs to answer (each application on the accessibility bus), so that one
    // that hangs holds it up.
    virtual bool readingWaitsOnOthers() const { return false; }

    // The windows front to back, each with its bounds and whether it is on screen; none when they cannot be read
    // or the compositor tells neither how windows are stacked nor where they are.
    virtual std::optional<std::vector<DesktopWindow>> stack() { return std::nullopt; }

    // The window Quorvel last asked to bring forward, and how many such requests were made: a watcher tells from
    // the count whether one came after it looked. Main thread.
    struct ActivationRequest {
        quint64 count = 0;
        DesktopWindow window;
    };
    const ActivationRequest& lastActivationRequest() const { return m_lastActivation; }
    void noteActivationRequest(const DesktopWindow& window) { m_lastActivation = {m_lastActivation.count + 1, window}; }

private:
    ActivationRequest m_lastActivation;
};

// The process of the focused window in `windows`' list now; none when none is focused or the list cannot be read.
inline std::optional<pid_t> focusedProcessOf(WindowTracker* windows) {
    const auto list = windows ? windows->windows() : std::nullopt;
    if (list) {
        for (const DesktopWindow& window : *list) {
            if (window.focused && window.pid > 0)
                return window.pid;
        }
    }
    return std::nullopt;
}
