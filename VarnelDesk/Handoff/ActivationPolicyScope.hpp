#pragma once

#include "Handoff/DisplayHandoffTypes.hpp"
#include "Handoff/HandoffPolicyScope.hpp"
#include "Platform/ApplicationLifecycle.hpp"

#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class TransitionMask;

// Whether the main window counts as open, and which display handoff holds the scoped accessory policy.
struct MainWindowActivation {
    bool windowOpen = false;
    bool closing = false;
    std::optional<QUuid> handoff;

    // A new token when none is held; at most one exists at a time.
    std::optional<QUuid> beginHandoff();
    bool endHandoff(const QUuid& token);
    ActivationPolicy desiredPolicy() const;

    bool operator==(const MainWindowActivation&) const = default;
};

// The main window as the policy rules see it; the shell wraps its real window in one.
class MainWindowHandle {
public:
    virtual ~MainWindowHandle() = default;
    virtual bool isVisible() const = 0;
    virtual bool isMiniaturized() const = 0;
    // The main window shows its content without a title.
    virtual void hideTitle() = 0;
    virtual void deminiaturize() = 0;
    virtual void makeKeyAndOrderFront() = 0;
};

// The activation policy following the main window (regular while it is open, accessory otherwise) and lent to one
// display handoff at a time. Non-visual: the shell's launch delegate owns one, forwards its window and application
// events here and registers it as the running handoff scope. Every policy change is logged as a "Window lifecycle · "
// line; every step of a handoff's scope is marked in that handoff's trace. Main thread.
class ActivationPolicyScope final : public HandoffPolicyScope, private ApplicationLifecycle::Observer {
public:
    struct Hooks {
        LogFunction log;                           // the model's log, without a cue
        std::function<void()> renewMaskGeneration; // withdraws the mask from a running Keynote Stop
        TransitionMask* mask = nullptr;            // the model's audience mask
    };

    ActivationPolicyScope(ApplicationLifecycle& application, Hooks hooks);
    ~ActivationPolicyScope() override;
    ActivationPolicyScope(const ActivationPolicyScope&) = delete;
    ActivationPolicyScope& operator=(const ActivationPolicyScope&) = delete;

    // HandoffPolicyScope
    std::optional<QUuid> beginHandoffPolicy(const std::shared_ptr<TransitionTiming>& timing) override;
    bool ownsHandoffPolicy(const QUuid& token) const override;
    bool endHandoffPolicy(const QUuid& token, const std::shared_ptr<TransitionTiming>& timing) override;
    bool normalPolicyRestored() const override;

    // The user brought this program forward: the handoff's token is taken back and the mask cancelled.
    void relinquishHandoffForUser();

    // Window tracking; the window is held weakly.
    void attach(const std::shared_ptr<MainWindowHandle>& window);
    void detach(const std::shared_ptr<MainWindowHandle>& window);
    void closingMainWindow(const MainWindowHandle* window);
    void windowBecameKey(const MainWindowHandle* window);
    void windowVisibilityChanged(const MainWindowHandle* window);

    // Application events.
    void launched();
    // The tray icon was clicked; the answer lets the main window be opened again.
    bool applicationShouldHandleReopen();
    // "Open Quorvel…" of the tray icon's menu; `openWindow` shows the main window's scene.
    void openFromMenuBar(const std::function<void()>& openWindow);

    const MainWindowActivation& lifecycle() const { return m_lifecycle; }
    bool isFocusRequested() const { return m_focusRequested; }
    QString policyState() const;

private:
    void applicationDidBecomeActive() override;
    void applicationDidHide() override;
    void applicationDidUnhide() override;

    void reconcile(const QString& reason, const std::function<void(const QString&)>& trace, bool allowFocus);
    void scheduleReconciliation(const QString& reason);
    bool reopen();
    void bringForward();
    void log(const QString& line) const;
    std::shared_ptr<MainWindowHandle> window() const { return m_mainWindow.lock(); }
    bool isTracked(const MainWindowHandle* window) const;

    ApplicationLifecycle& m_application;
    Hooks m_hooks;
    std::weak_ptr<MainWindowHandle> m_mainWindow;
    MainWindowActivation m_lifecycle;
    bool m_pendingReconciliation = false;
    bool m_applyingPolicy = false;
    bool m_focusRequested = false;
    // Held weakly by a deferred reconcile, which must not outlive the scope.
    std::shared_ptr<ActivationPolicyScope*> m_anchor;
};
