#include "support/HandoffStage.hpp"

#include "Handoff/ZEDIForeground.hpp"
#include "Handoff/ZEDIOutputRestoration.hpp"
#include "Runtime/MainThread.hpp"

HandoffStage::HandoffStage(FakeDesktop& fakeDesktop) : desktop(fakeDesktop) {
    desktop.accessibility().setEnabled(true);
    desktop.displayServer().setDisplays(std::vector<DisplayInfo>{{1, builtInRect, true, false, true, true},
                                                                 {2, externalRect, false, false, true, false}});
    zedi = desktop.applications().addRunning(ZEDIForeground::zediBundleIdentifier, zediName);
    desktop.applications().setFrontmost(zedi);
    const pid_t pid = zedi->processIdentifier();
    auto zediElement = desktop.accessibility().application(pid);
    auto control = window(controlRect);
    zediElement->set(AccessibilityAttribute::windows,
                     std::vector<AccessibilityElementRef>{window(externalRect), control});
    zediElement->set(AccessibilityAttribute::activeWindow, AccessibilityElementRef(control));
    auto menu = desktop.accessibility().menuBar(pid)->addMenu(QStringLiteral("Window"));
    menu->addItem(zediName)->set(AccessibilityAttribute::checkMark, QStringLiteral("✓"));
    // Runs on the output-restoration queue. The hook waits for the selection's own job to end, so the job's last
    // marks never land among the hook's.
    menu->addItem(zediName)->setActionEffect(AccessibilityAction::press, [this] {
        desktop.displayServer().bringToFront(outputNumber);
        ZEDIOutputRestoration::queue().post([this] {
            postToMain([this] {
                if (onOutputSelected)
                    onOutputSelected();
            });
        });
    });
    desktop.displayServer().setWindows(std::vector<WindowInfo>{
        {outputNumber, pid, 0, externalRect, zediName, true},
        {controlNumber, pid, 0, controlRect, zediName, true},
    });

    runTask(DisplayHandoff::capture(true, {}));

    keynote = desktop.applications().addRunning(ZEDIForeground::keynoteBundleIdentifier, QStringLiteral("Keynote"));
    desktop.applications().setFrontmost(keynote);
    auto windows = *desktop.displayServer().windowList();
    windows.insert(windows.begin(), WindowInfo{slideshowNumber, keynote->processIdentifier(), 0, externalRect,
                                               QStringLiteral("Keynote"), true});
    desktop.displayServer().setWindows(windows);

    HandoffPolicyScope::setRunning(&scope);
}

HandoffStage::~HandoffStage() {
    HandoffPolicyScope::setRunning(nullptr);
    ZEDIForeground::clearRememberedZEDI();
    ZEDIForeground::unhideKeynote({});
    runTask(ZEDIOutputRestoration::clear());
}

std::optional<QString> HandoffStage::prerequisiteFailure() {
    return runTask(ZEDIOutputRestoration::experimentPrerequisiteFailure(zedi->processIdentifier()));
}

FakeElementRef HandoffStage::window(const QRectF& frame) {
    auto element = std::make_shared<FakeElement>(zedi->processIdentifier(), AccessibilityRole::window, zediName);
    element->set(AccessibilityAttribute::position, frame.topLeft())
        .set(AccessibilityAttribute::size, frame.size())
        .set(AccessibilityAttribute::standardWindow, true);
    return element;
}

PresentationDriver HandoffStage::driver() {
    PresentationDriver presenter;
    presenter.bundleIdentifier = ZEDIForeground::keynoteBundleIdentifier;
    presenter.isRunning = [this] { return !keynote->isTerminated(); };
    presenter.playback = [this]() -> QCoro::Task<DisplayHandoff::Playback> {
        co_return playing ? DisplayHandoff::Playback::playing : DisplayHandoff::Playback::stopped;
    };
    presenter.stop = [this]() -> QCoro::Task<std::optional<QString>> {
        ++stops;
        playing = false;
        desktop.displayServer().removeWindow(slideshowNumber);
        co_return std::nullopt;
    };
    return presenter;
}

DisplayHandoff::Result HandoffStage::run(TransitionMaskPhase maskPhase, CancellationToken token, RunOptions options) {
    const DisplayHandoff::Configuration configuration{
        .settleMilliseconds = 0, .maskPhase = maskPhase, .maskLifetime = TransitionMaskLifetime::ms850};
    auto log = [this](const QString& line) { logged.append(line); };
    return runTask(DisplayHandoff::runWith(driver(), mask, configuration, log, environment, token), options);
}
