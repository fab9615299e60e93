#pragma once

#include "Handoff/ActivationPolicyScope.hpp"
#include "Handoff/DisplayHandoff.hpp"

#include "support/FakeApplicationLifecycle.hpp"
#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include <QStringList>

#include <functional>
#include <optional>

// The desktop of a Keynote Stop handoff: ZEDI with its control window on the built-in display and its fullscreen
// output on the external one, captured at Keynote Start; then Keynote's slideshow over the external display, in
// front. Pressing ZEDI's second Window-menu entry brings the output forward; the presenter's Stop ends the
// slideshow and takes its window away. While the stage exists its policy scope is the running one.
class HandoffStage {
public:
    static inline const QRectF builtInRect{0, 0, 1512, 982};
    static inline const QRectF externalRect{1512, 0, 1920, 1080};
    static inline const QRectF controlRect{156, 141, 1200, 700}; // centred on the built-in display
    static inline const QString zediName = QStringLiteral("SOLOstudio PRO");
    static constexpr quint64 outputNumber = 10;
    static constexpr quint64 controlNumber = 11;
    static constexpr quint64 slideshowNumber = 50;

    explicit HandoffStage(FakeDesktop& desktop);
    ~HandoffStage();
    HandoffStage(const HandoffStage&) = delete;
    HandoffStage& operator=(const HandoffStage&) = delete;

    // The output capture's refusal, none when the stage is ready for a handoff.
    std::optional<QString> prerequisiteFailure();

    PresentationDriver driver();
    // One whole handoff with the stage's environment; the trace goes to `logged`.
    DisplayHandoff::Result run(TransitionMaskPhase maskPhase = TransitionMaskPhase::off, CancellationToken token = {},
                               RunOptions options = {});

    FakeDesktop& desktop;
    FakeApplicationLifecycle application;
    TransitionMask mask;
    int generations = 0;
    ActivationPolicyScope scope{application, {{}, [this] { ++generations; }, &mask}};
    FakeApplicationRef zedi;
    FakeApplicationRef keynote;
    bool playing = true;
    int stops = 0;
    QStringList logged;
    DisplayHandoff::HandoffEnvironment environment = DisplayHandoff::HandoffEnvironment::standard();
    // Runs on the main thread once ZEDI's output entry has been pressed, before the Stop.
    std::function<void()> onOutputSelected;

private:
    FakeElementRef window(const QRectF& frame);
};
