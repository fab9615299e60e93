/*
 * Keeps the application's activation policy in step with two facts: whether the main window is
 * open and whether a handoff holds the policy. Window and application events record what changed,
 * then reconcile at once or through a task posted to the main thread, and reconciliation is where
 * the policy is set. A handoff claims the accessory policy with a token and gives it back with the
 * same token. Signs that the user has returned end the claim early, so the holder must expect its
 * token to have lapsed.
 */
#include "Handoff/ActivationPolicyScope.hpp"

#include "Handoff/TransitionMask.hpp"
#include "Handoff/ZEDIForeground.hpp"
#include "Platform/Applications.hpp"
#include "Platform/Platform.hpp"
#include "Runtime/MainThread.hpp"

namespace {

const QString lifecyclePrefix = QStringLiteral("Window lifecycle · ");

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString frontmostDescription() {
    return ZEDIForeground::describe(platform().applications().activeApplication());
}

} // namespace

std::optional<QUuid> MainWindowActivation::beginHandoff() {
    // Handoffs do not nest: a second one gets no token and leaves the first one's claim untouched.
    if (handoff)
        return std::nullopt;
    handoff = QUuid::createUuid();
    return handoff;
}

bool MainWindowActivation::endHandoff(const QUuid& token) {
    // A token from a handoff that was already relinquished cannot end the one that came after it.
    if (!handoff || *handoff != token)
        return false;
    handoff.reset();
    return true;
}

ActivationPolicy MainWindowActivation::desiredPolicy() const {
    // An open window gives regular only while no handoff is held. With windowOpen true and a token
    // set the result is accessory, and ending the handoff makes it regular again.
    return windowOpen && !handoff ? ActivationPolicy::regular : ActivationPolicy::accessory;
}

// Posted tasks hold the anchor weakly, so a task that runs after this object is destroyed finds it
// expired and does nothing.
ActivationPolicyScope::ActivationPolicyScope(ApplicationLifecycle& application, Hooks hooks)
    : m_application(application), m_hooks(std::move(hooks)), m_anchor(std::make_shared<ActivationPolicyScope*>(this)) {
    m_application.setObserver(this);
}

ActivationPolicyScope::~ActivationPolicyScope() {
    m_application.setObserver(nullptr);
}

void ActivationPolicyScope::log(const QString& line) const {
    if (m_hooks.log)
        m_hooks.log(lifecyclePrefix + line);
}

bool ActivationPolicyScope::isTracked(const MainWindowHandle* candidate) const {
    return candidate == window().get();
}

QString ActivationPolicyScope::policyState() const {
    const auto tracked = window();
    return QStringLiteral("actual policy=") + QString::number(rawValue(m_application.activationPolicy())) +
           QStringLiteral(" · main window open=") + flag(m_lifecycle.windowOpen) + QStringLiteral(" · tracked=") +
           flag(tracked != nullptr) + QStringLiteral(" · visible=") + flag(tracked && tracked->isVisible()) +
           QStringLiteral(" · minimized=") + flag(tracked && tracked->isMiniaturized()) +
           QStringLiteral(" · app hidden=") + flag(m_application.isHidden()) + QStringLiteral(" · foreground=") +
           flag(m_application.isActive()) + QStringLiteral(" · scoped=") + flag(m_lifecycle.handoff.has_value());
}

void ActivationPolicyScope::reconcile(const QString& reason, const std::function<void(const QString&)>& trace,
                                      bool allowFocus) {
    // A policy change can deliver notifications synchronously: they come back here later, once.
    if (m_applyingPolicy) {
        scheduleReconciliation(reason);
        return;
    }
    const bool wasOpen = m_lifecycle.windowOpen;
    if (const auto tracked = window()) {
        // A minimized window counts as open, so minimizing does not drop the regular policy.
        const bool shown = tracked->isVisible() || tracked->isMiniaturized();
        // Closing outweighs visibility: a window still on screen while it closes gives shown true
        // and closing true, hence windowOpen false and the accessory policy.
        if (shown || m_lifecycle.closing)
            m_lifecycle.windowOpen = shown && !m_lifecycle.closing;
        else if (!m_application.isHidden())
            m_lifecycle.windowOpen = false;
        // Hidden with the window open: its windows are merely not visible, so it stays as it was.
    } else {
        m_lifecycle.windowOpen = false;
    }

    const ActivationPolicy desired = m_lifecycle.desiredPolicy();
    const ActivationPolicy actual = m_application.activationPolicy();
    if (desired != actual) {
        // Held only around the call, so that activation or key notifications it delivers
        // synchronously are not taken for the user coming back, which would end the handoff.
        m_applyingPolicy = true;
        const bool accepted = m_application.setActivationPolicy(desired);
        m_applyingPolicy = false;
        const QString line = reason + QStringLiteral(" · requested=") + QString::number(rawValue(desired)) +
                             QStringLiteral(" · before=") + QString::number(rawValue(actual)) +
                             QStringLiteral(" · accepted=") + flag(accepted) + QStringLiteral(" · ") + policyState();
        log(line);
        if (trace)
            trace(line);
    } else if (m_lifecycle.windowOpen != wasOpen) {
        log(reason + QStringLiteral(" · ") + policyState());
    }

    // A focus request waits here until a reconciliation that may focus finds the window open and
    // no handoff held.
    if (allowFocus && !m_lifecycle.handoff && m_focusRequested && m_lifecycle.windowOpen && window()) {
        // Cleared before the window comes forward, so notifications caused by that cannot repeat
        // the request.
        m_focusRequested = false;
        bringForward();
    }
}

void ActivationPolicyScope::scheduleReconciliation(const QString& reason) {
    // Requests made while one is pending collapse into it. Only their reason text is lost, because
    // the reconciliation reads the state when it runs.
    if (m_pendingReconciliation)
        return;
    m_pendingReconciliation = true;
    postToMain([anchor = std::weak_ptr<ActivationPolicyScope*>(m_anchor), reason] {
        const auto held = anchor.lock();
        if (!held)
            return;
        ActivationPolicyScope& self = **held;
        // Cleared first, so that the reconciliation can post another one if it needs to.
        self.m_pendingReconciliation = false;
        self.reconcile(reason, nullptr, true);
    });
}

void ActivationPolicyScope::bringForward() {
    m_application.activate();
    if (const auto tracked = window()) {
        if (tracked->isMiniaturized())
            tracked->deminiaturize();
        tracked->makeKeyAndOrderFront();
    }
}

std::optional<QUuid> ActivationPolicyScope::beginHandoffPolicy(const std::shared_ptr<TransitionTiming>& timing) {
    timing->mark(QStringLiteral("Before scoped accessory request · ") + policyState());
    const auto token = m_lifecycle.beginHandoff();
    if (!token) {
        timing->mark(QStringLiteral("Scoped accessory request skipped · another handoff owns the policy"));
        return std::nullopt;
    }
    // Focus is withheld, since bringing the main window forward would work against the handoff.
    // The trace may borrow timing because reconcile calls it before returning and never stores it.
    reconcile(
        QStringLiteral("handoff scope entered"), [&timing](const QString& line) { timing->mark(line); }, false);
    timing->mark(QStringLiteral("Scoped policy observed · ") + policyState());
    // The claim alone is not enough: the policy change may have been refused or postponed, or the
    // handoff relinquished meanwhile. Without the accessory policy in force the claim is rolled
    // back and the caller gets no token.
    if (ownsHandoffPolicy(*token))
        return token;
    endHandoffPolicy(*token, timing);
    return std::nullopt;
}

bool ActivationPolicyScope::ownsHandoffPolicy(const QUuid& token) const {
    return m_lifecycle.handoff == token && m_application.activationPolicy() == ActivationPolicy::accessory;
}

bool ActivationPolicyScope::endHandoffPolicy(const QUuid& token, const std::shared_ptr<TransitionTiming>& timing) {
    if (!m_lifecycle.endHandoff(token)) {
        timing->mark(QStringLiteral("Handoff scope already relinquished"));
        // The user may have ended this handoff first. The answer then tells whether the normal
        // policy stands, and is false while a newer handoff holds it.
        return normalPolicyRestored();
    }
    timing->mark(QStringLiteral("Before policy restoration · foreground ") + frontmostDescription() +
                 QStringLiteral(" · ") + policyState());
    reconcile(
        QStringLiteral("handoff scope exited"), [&timing](const QString& line) { timing->mark(line); }, false);
    // Compared with the policy wanted now, not with regular: if the window closed during the
    // handoff, accessory is the correct result.
    const bool verified = m_application.activationPolicy() == m_lifecycle.desiredPolicy();
    timing->mark(QStringLiteral("After policy restoration · verified=") + flag(verified) +
                 QStringLiteral(" · foreground ") + frontmostDescription() + QStringLiteral(" · ") + policyState());
    // The retry is posted once and its outcome is not reported; the caller still gets false.
    if (!verified)
        scheduleReconciliation(QStringLiteral("handoff policy restoration retry"));
    return verified;
}

bool ActivationPolicyScope::normalPolicyRestored() const {
    return !m_lifecycle.handoff && m_application.activationPolicy() == m_lifecycle.desiredPolicy();
}

void ActivationPolicyScope::relinquishHandoffForUser() {
    if (!m_lifecycle.handoff)
        return;
    m_lifecycle.endHandoff(*m_lifecycle.handoff);
    if (m_hooks.renewMaskGeneration)
        m_hooks.renewMaskGeneration();
    if (m_hooks.mask)
        m_hooks.mask->cancel(QStringLiteral("handoff policy relinquished"));
    reconcile(QStringLiteral("user opened Quorvel during handoff"), nullptr, false);
}

void ActivationPolicyScope::attach(const std::shared_ptr<MainWindowHandle>& newWindow) {
    // Every time: the window may have been given a title again since it was first attached.
    if (newWindow)
        newWindow->hideTitle();
    if (newWindow == window())
        return;
    m_mainWindow = newWindow;
    m_lifecycle.closing = false;
    scheduleReconciliation(QStringLiteral("main scene ordered"));
}

void ActivationPolicyScope::detach(const std::shared_ptr<MainWindowHandle>& oldWindow) {
    // A late detach of a replaced window must not drop the one attached since.
    if (!oldWindow || oldWindow != window())
        return;
    m_mainWindow.reset();
    scheduleReconciliation(QStringLiteral("main scene detached"));
}

void ActivationPolicyScope::closingMainWindow(const MainWindowHandle* source) {
    if (!isTracked(source))
        return;
    // A pending focus request would otherwise bring back the window being closed.
    m_focusRequested = false;
    // Stays set until another window is attached or the tracked one becomes key while visible, so
    // the posted pass also treats the window as closed.
    m_lifecycle.closing = true;
    reconcile(QStringLiteral("main window will close"), nullptr, true);
    scheduleReconciliation(QStringLiteral("main window close settled"));
}

void ActivationPolicyScope::windowBecameKey(const MainWindowHandle* source) {
    const auto tracked = window();
    // The separate null check matters because a null source equals a missing tracked window.
    if (source != tracked.get() || !tracked || !tracked->isVisible())
        return;
    m_lifecycle.closing = false;
    if (m_application.isActive() && !m_applyingPolicy)
        relinquishHandoffForUser();
    reconcile(QStringLiteral("main window became key"), nullptr, true);
}

void ActivationPolicyScope::windowVisibilityChanged(const MainWindowHandle* source) {
    if (isTracked(source))
        scheduleReconciliation(QStringLiteral("main window visibility changed"));
}

void ActivationPolicyScope::launched() {
    reconcile(QStringLiteral("launch"), nullptr, true);
}

void ActivationPolicyScope::applicationDidBecomeActive() {
    if (!m_applyingPolicy)
        relinquishHandoffForUser();
}

void ActivationPolicyScope::applicationDidHide() {
    scheduleReconciliation(QStringLiteral("application hidden"));
}

void ActivationPolicyScope::applicationDidUnhide() {
    scheduleReconciliation(QStringLiteral("application unhidden"));
}

// Returns true when the caller still has to open a window. The focus request then stays pending
// until that window is attached and reconciled.
bool ActivationPolicyScope::reopen() {
    relinquishHandoffForUser();
    if (m_lifecycle.windowOpen && window()) {
        bringForward();
        return false;
    }
    m_focusRequested = true;
    return true;
}

bool ActivationPolicyScope::applicationShouldHandleReopen() {
    return reopen();
}

void ActivationPolicyScope::openFromMenuBar(const std::function<void()>& openWindow) {
    if (!reopen())
        return;
    if (openWindow)
        openWindow();
    // This activates the application only; the new window is brought forward later through the
    // focus request left by reopen.
    m_application.activate();
}
