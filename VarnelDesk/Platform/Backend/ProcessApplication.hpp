#pragma once

#include "Platform/Applications.hpp"
#include "Platform/Xdg/WindowOwnership.hpp"

#include <algorithm>
#include <optional>
#include <vector>

// A running application as the X11 and Wayland trackers find it: one of this user's processes, the installed entry
// it was found to be (none when no entry names it) and the name it goes by. It has started once it is found, and
// ended once the process is gone. Its windows, and so whether it is in front or minimised, are the session's to
// tell. Any thread, but what a hide of ours minimised on the main thread.
class ProcessApplication : public RunningApplication {
public:
    ProcessApplication(pid_t pid, std::optional<WindowOwnership::Identity> identity, QString name);

    pid_t processIdentifier() const final { return m_pid; }
    QString desktopEntryId() const final { return m_identity ? m_identity->id : QString(); }
    QString name() const final { return m_name; }
    bool isTerminated() const final;
    bool hasStarted() const final { return !isTerminated(); }

    const std::optional<WindowOwnership::Identity>& identity() const { return m_identity; }

    // Notes a window a hide of ours minimised, so that showing again brings back those and not one the user had
    // minimised.
    void noteHidden(quint64 window) const;
    // What showing again restores, and forgets it: the windows a hide of ours minimised; none when it minimised none
    // (then every minimised window is).
    std::vector<quint64> takeHidden() const;

private:
    const pid_t m_pid;
    const std::optional<WindowOwnership::Identity> m_identity;
    const QString m_name;
    mutable std::vector<quint64> m_hiddenByUs;
};

// What an activation asks to come forward, from an application's windows front first: every one back to front, so
// the one in front now ends on top, or that one alone.
template <typename Window>
std::vector<Window> activationOrder(std::vector<Window> windows, bool allWindows) {
    if (allWindows)
        std::reverse(windows.begin(), windows.end());
    else if (!windows.empty())
        windows.resize(1);
    return windows;
}
