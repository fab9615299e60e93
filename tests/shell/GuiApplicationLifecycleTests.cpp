/*
 * Checks how the lifecycle object keeps its activation policy and how it activates the
 * application. The activation test registers an observer, shows a window, asks for activation and
 * waits for it, then asks twice more to see that the observer hears nothing new.
 */
#include "Platform/Gui/GuiApplicationLifecycle.hpp"

#include "support/RunTask.hpp"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Counts the reports instead of setting a flag, so that a repeated one shows.
class CountingObserver final : public ApplicationLifecycle::Observer {
public:
    void applicationDidBecomeActive() override { ++activations; }
    int activations = 0;
};

TEST(GuiApplicationLifecycle, StartsAsAnAccessoryAndKeepsThePolicyItIsGiven) {
    GuiApplicationLifecycle lifecycle;
    EXPECT_EQ(lifecycle.activationPolicy(), ActivationPolicy::accessory);
    EXPECT_TRUE(lifecycle.setActivationPolicy(ActivationPolicy::regular));
    EXPECT_EQ(lifecycle.activationPolicy(), ActivationPolicy::regular);
    EXPECT_FALSE(lifecycle.isHidden());
}

TEST(GuiApplicationLifecycle, ActivatingFocusesAShownWindowAndReportsTheApplicationActive) {
    GuiApplicationLifecycle lifecycle;
    CountingObserver observer;
    lifecycle.setObserver(&observer);
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    lifecycle.activate();
    // Activation may arrive through the event loop after activate() returns, so the test waits for
    // it.
    ASSERT_TRUE(waitUntil([&] { return lifecycle.isActive(); }));
    EXPECT_EQ(QGuiApplication::focusWindow(), window.windowHandle());
    QCoreApplication::processEvents();
    // Reported once per change into the active state, not per activation request.
    const int settled = observer.activations;
    // Zero is accepted too, since an application that was already active has no change to report.
    EXPECT_LE(settled, 1);
    lifecycle.activate();
    lifecycle.activate();
    QCoreApplication::processEvents();
    EXPECT_EQ(observer.activations, settled);
    // The observer is destroyed before the lifecycle, being declared after it, so it is detached
    // first.
    lifecycle.setObserver(nullptr);
}

} // namespace
