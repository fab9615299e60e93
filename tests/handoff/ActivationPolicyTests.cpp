/*
 * Checks how the scope keeps the application's activation policy in step with the main window, and
 * how it lends the accessory policy to a handoff. The fixture feeds the scope's log lines,
 * generation callbacks and mask calls into plain members, while handoff steps land in the shared
 * timing as labels. Part of the scope's work waits for the next main-thread turn, so tests call
 * drainMainThread() between an event and the state it should settle into.
 */
#include "Handoff/ActivationPolicyScope.hpp"

#include "Handoff/TransitionMask.hpp"

#include "HandoffTestSupport.hpp"

#include "support/FakeApplicationLifecycle.hpp"
#include "support/FakeDesktop.hpp"
#include "support/RecordingMask.hpp"
#include "support/RunTask.hpp"

#include <gtest/gtest.h>

namespace {

// The setters for visible and miniaturized are the tests themselves; the two counters record how
// often the scope asked. Bringing the window forward changes neither flag.
class FakeWindow final : public MainWindowHandle {
public:
    bool isVisible() const override { return visible; }
    bool isMiniaturized() const override { return miniaturized; }
    void hideTitle() override { ++titleHidden; }
    void deminiaturize() override { miniaturized = false; }
    void makeKeyAndOrderFront() override { ++broughtForward; }

    bool visible = true;
    bool miniaturized = false;
    int broughtForward = 0;
    int titleHidden = 0;
};

class ActivationPolicyTest : public ::testing::Test {
protected:
    FakeDesktop desktop;
    FakeApplicationLifecycle application;
    RecordingMask mask;
    QStringList logged;
    int generations = 0;
    // Declared after the application, mask, log and counter it is wired to, since members are
    // built in declaration order and destroyed in reverse.
    ActivationPolicyScope scope{
        application, {[this](const QString& line) { logged.append(line); }, [this] { ++generations; }, &mask}};
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    std::shared_ptr<TransitionTiming> timing = std::make_shared<TransitionTiming>();

    // Leaves the scope settled with its window open and the regular policy in force. The log is
    // cleared, so a test counts only lines it caused itself, while application.policyChanges keeps
    // the change made here.
    void openWindow() {
        scope.attach(window);
        drainMainThread();
        logged.clear();
    }

    QStringList labels() const { return timingLabels(*timing); }
};

TEST_F(ActivationPolicyTest, thePolicyFollowsTheMainWindow) {
    scope.attach(window);
    EXPECT_EQ(application.policy, ActivationPolicy::accessory); // deferred to the next turn
    drainMainThread();
    EXPECT_EQ(application.policy, ActivationPolicy::regular);
    EXPECT_EQ(logged, QStringList{"Window lifecycle · main scene ordered · requested=0 · before=1 · accepted=true · "
                                  "actual policy=0 · main window open=true · tracked=true · visible=true · "
                                  "minimized=false · app hidden=false · foreground=false · scoped=false"});

    // Hidden or miniaturised, the window still counts as open.
    application.hide();
    window->visible = false;
    drainMainThread();
    window->miniaturized = true;
    scope.windowVisibilityChanged(window.get());
    drainMainThread();
    EXPECT_EQ(application.policy, ActivationPolicy::regular);
    // The count is still one because the policy stayed regular and nothing had to be requested.
    EXPECT_EQ(logged.size(), 1);

    // Closing counts at once, before the window is gone; the settled pass finds nothing new.
    scope.closingMainWindow(window.get());
    EXPECT_EQ(application.policy, ActivationPolicy::accessory);
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[1].startsWith("Window lifecycle · main window will close · requested=1 · before=0 · "));
    drainMainThread();
    EXPECT_EQ(logged.size(), 2);
}

TEST_F(ActivationPolicyTest, attachingTheSameWindowAgainOnlyHidesItsTitle) {
    openWindow();
    scope.attach(window);
    drainMainThread();
    // One call comes from openWindow(), the other from the second attach.
    EXPECT_EQ(window->titleHidden, 2);
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(scope.lifecycle().windowOpen);
}

TEST_F(ActivationPolicyTest, notificationsOfOtherWindowsChangeNothing) {
    openWindow();
    FakeWindow about;
    scope.closingMainWindow(&about);
    scope.windowBecameKey(&about);
    scope.windowVisibilityChanged(&about);
    drainMainThread();
    EXPECT_TRUE(scope.lifecycle().windowOpen);
    EXPECT_FALSE(scope.lifecycle().closing);
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(ActivationPolicyTest, manyNotificationsMakeOneDeferredReconcileWithTheFirstReason) {
    // Four events fall before the drain, yet they give one line. Its reason is that of the attach,
    // which came first; the later ones do not replace it.
    scope.attach(window);
    scope.windowVisibilityChanged(window.get());
    application.hide();
    application.unhide();
    drainMainThread();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith("Window lifecycle · main scene ordered · "));
}

TEST_F(ActivationPolicyTest, aHandoffHoldsTheAccessoryPolicyWhileTheWindowIsOpen) {
    openWindow();
    const auto token = scope.beginHandoffPolicy(timing);
    ASSERT_TRUE(token);
    EXPECT_TRUE(scope.ownsHandoffPolicy(*token));
    EXPECT_FALSE(scope.normalPolicyRestored());
    EXPECT_EQ(application.policy, ActivationPolicy::accessory);
    // With the window open, entering gives three labels: the state before, the request itself, and
    // the state observed once the scope is held.
    ASSERT_EQ(labels().size(), 3);
    EXPECT_TRUE(labels()[0].startsWith("Before scoped accessory request · actual policy=0 · "));
    EXPECT_TRUE(labels()[1].startsWith("handoff scope entered · requested=1 · before=0 · accepted=true · "));
    EXPECT_TRUE(labels()[2].endsWith(" · scoped=true"));
    EXPECT_EQ(logged.size(), 1);

    // One handoff at a time; the first keeps its token.
    EXPECT_EQ(scope.beginHandoffPolicy(timing), std::nullopt);
    EXPECT_EQ(labels().last(), "Scoped accessory request skipped · another handoff owns the policy");
    EXPECT_TRUE(scope.ownsHandoffPolicy(*token));

    // Ending takes the same token that beginning returned. The regular policy is back when the
    // call returns, without a drain.
    EXPECT_TRUE(scope.endHandoffPolicy(*token, timing));
    EXPECT_EQ(application.policy, ActivationPolicy::regular);
    EXPECT_TRUE(scope.normalPolicyRestored());
    EXPECT_TRUE(labels().last().startsWith("After policy restoration · verified=true · foreground "));
}

TEST_F(ActivationPolicyTest, withTheWindowClosedTheScopeChangesNoPolicy) {
    const auto token = scope.beginHandoffPolicy(timing);
    ASSERT_TRUE(token);
    // A closed window already means the accessory policy, so there is nothing to request and the
    // label for the request is absent: two labels instead of three.
    EXPECT_EQ(application.policyChanges, 0);
    EXPECT_TRUE(logged.isEmpty());
    ASSERT_EQ(labels().size(), 2);
    EXPECT_TRUE(labels()[1].startsWith("Scoped policy observed · "));
}

TEST_F(ActivationPolicyTest, aPolicyThatDoesNotTakeReleasesTheToken) {
    openWindow();
    // Refuses only the next change, the one entering the handoff. The scope then undoes its claim
    // at once, which adds two restoration labels to the three from entering.
    application.refusals = {true};
    EXPECT_EQ(scope.beginHandoffPolicy(timing), std::nullopt);
    EXPECT_FALSE(scope.lifecycle().handoff);
    ASSERT_EQ(labels().size(), 5);
    EXPECT_TRUE(labels()[3].startsWith("Before policy restoration · foreground "));
    // Restoration verifies because the refused request left the policy regular.
    EXPECT_TRUE(labels()[4].startsWith("After policy restoration · verified=true · "));
}

TEST_F(ActivationPolicyTest, theUserTakingTheApplicationBackEndsTheHandoff) {
    openWindow();
    const auto token = scope.beginHandoffPolicy(timing);
    ASSERT_TRUE(token);
    application.activate(); // the user clicked Quorvel
    // Everything below holds without a drain: the token is dropped, the generation renewed, the
    // mask told and the regular policy restored inside activate().
    EXPECT_FALSE(scope.lifecycle().handoff);
    EXPECT_EQ(generations, 1);
    EXPECT_EQ(mask.reasons, QStringList{"handoff policy relinquished"});
    EXPECT_FALSE(scope.ownsHandoffPolicy(*token));
    EXPECT_EQ(application.policy, ActivationPolicy::regular);
    EXPECT_TRUE(logged.last().startsWith("Window lifecycle · user opened Quorvel during handoff · requested=0 · "));

    // The handoff still ends its scope later with the stale token. That counts as success and adds
    // a label, but does not renew the generation a second time.
    EXPECT_TRUE(scope.endHandoffPolicy(*token, timing));
    EXPECT_EQ(labels().last(), "Handoff scope already relinquished");
    EXPECT_EQ(generations, 1);
}

TEST_F(ActivationPolicyTest, theProgramsOwnPolicyChangeIsNotTheUserComingForward) {
    openWindow();
    // Makes the fake become active as a side effect of the policy change, which must not be read
    // as the user's click in the test above.
    application.activatesOnPolicyChange = true;
    const auto token = scope.beginHandoffPolicy(timing);
    ASSERT_TRUE(token);
    EXPECT_TRUE(scope.ownsHandoffPolicy(*token));
    EXPECT_EQ(generations, 0);
    // A key window during the change is not the user either.
    application.activatesOnPolicyChange = false;
    EXPECT_TRUE(scope.endHandoffPolicy(*token, timing));
}

TEST_F(ActivationPolicyTest, aKeyWindowDuringTheProgramsOwnPolicyChangeIsNotTheUserComingForward) {
    openWindow();
    application.active = true;
    // Sends the key-window event from inside the change, with the application already active, so
    // that it looks just like a user coming forward.
    application.duringPolicyChange = [this] { scope.windowBecameKey(window.get()); };
    const auto token = scope.beginHandoffPolicy(timing);
    ASSERT_TRUE(token);
    application.duringPolicyChange = nullptr;
    // The token is checked after the drain, so an event merely put off to the next turn would be
    // caught as well.
    drainMainThread();
    EXPECT_TRUE(scope.ownsHandoffPolicy(*token));
    EXPECT_EQ(generations, 0);
    EXPECT_TRUE(mask.reasons.isEmpty());
}

TEST_F(ActivationPolicyTest, aRefusedRestorationIsRetriedOnce) {
    openWindow();
    const auto token = scope.beginHandoffPolicy(timing);
    ASSERT_TRUE(token);
    // One refusal for the restoration in endHandoffPolicy(), one for the retry on the next turn.
    application.refusals = {true, true};
    logged.clear();
    EXPECT_FALSE(scope.endHandoffPolicy(*token, timing));
    EXPECT_TRUE(labels().last().startsWith("After policy restoration · verified=false · "));
    drainMainThread();
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[1].startsWith("Window lifecycle · handoff policy restoration retry · requested=0 · before=1 · "
                                     "accepted=false · "));
    drainMainThread();
    EXPECT_EQ(logged.size(), 2);
    // Refused requests count too: opening the window, entering the handoff, the refused
    // restoration and the refused retry make four. The second drain added none, so there is no
    // third attempt.
    EXPECT_EQ(application.policyChanges, 4);
}

TEST_F(ActivationPolicyTest, aDockClickWithTheWindowClosedFocusesTheNextWindowOnce) {
    // True leaves the reopening to the platform, as there is no window to bring forward yet. The
    // request is remembered until a window arrives.
    EXPECT_TRUE(scope.applicationShouldHandleReopen());
    EXPECT_TRUE(scope.isFocusRequested());
    scope.attach(window);
    scope.windowBecameKey(window.get());
    drainMainThread();
    // Both the attach and the key event could answer the request, but it is used up by a single
    // bring-forward.
    EXPECT_EQ(window->broughtForward, 1);
    EXPECT_FALSE(scope.isFocusRequested());
    EXPECT_TRUE(application.active);

    // With the window open, the click brings it forward and the platform does nothing more.
    EXPECT_FALSE(scope.applicationShouldHandleReopen());
    EXPECT_EQ(window->broughtForward, 2);
}

} // namespace
