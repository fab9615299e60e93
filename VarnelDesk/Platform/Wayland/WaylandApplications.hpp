#pragma once

#include "Platform/Backend/ApplicationTracker.hpp"
#include "Platform/Backend/WindowTracker.hpp"

#include <memory>

// The running applications of a Wayland session. A process is known by the process table (this user's processes
// whose program is an installed entry's), so an application that runs without a window the compositor shows is
// still running and never started again; its windows, the one in front and foreground control come from the
// compositor's channel (WindowTracker), where the session has one. Lookups from any thread, the rest on the main
// thread.
class WaylandApplications final : public ApplicationTracker {
public:
    explicit WaylandApplications(std::shared_ptr<WindowTracker> windows); // null: none can be read here
    ~WaylandApplications() override;

    std::vector<RunningApplicationRef> running() override;
    std::vector<RunningApplicationRef> running(const QString& identifier) override;
    RunningApplicationRef frontmost() override;
    ApplicationsSnapshot snapshot(const QString& identifier) override;

    bool activate(const RunningApplicationRef& application, bool allWindows) override;
    bool hide(const RunningApplicationRef& application) override;
    bool unhide(const RunningApplicationRef& application) override;
    std::optional<QString> whyCannotActivate(const RunningApplicationRef& application) override;
    bool hasShownWindow(const RunningApplicationRef& application) override;
    bool lookupsWaitOnOthers() const override { return m_windows && m_windows->readingWaitsOnOthers(); }

    struct Reading;

private:
    // Every instance of the application with this identifier (all applications where none, the front alone where
    // empty) and the front. With firstOnly, where an instance has a window, the running list may hold only those.
    Reading read(const std::optional<QString>& identifier, bool firstOnly = false);

    std::shared_ptr<WindowTracker> m_windows;
};
