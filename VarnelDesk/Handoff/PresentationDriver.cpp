#include "Handoff/PresentationDriver.hpp"

#include "Handoff/ZEDIForeground.hpp"
#include "Platform/Presenter.hpp"

#include "VarnelCore/Mappings.hpp"

#include <memory>

namespace {

using DisplayHandoff::Playback;

using Kind = PresenterRequest::Kind;

// `unasked` keeps the refusal of a probe that could not ask the presenter; one refused with the other state was asked.
QCoro::Task<bool> passes(PresentationDriver::Run run, Kind probe, QString& unasked) {
    const auto error = co_await run(PresenterRequest{.kind = probe, .slide = 0, .path = {}});
    if (error && *error != Presenter::notPresenting && *error != Presenter::stillPresenting)
        unasked = *error;
    co_return !error.has_value();
}

// The probes only run while Keynote runs, so none can launch it. The handoff asks for active playback first, the
// Start path for a stopped presenter first; neither probe passing means the state is unknown.
QCoro::Task<Playback> probePlayback(PresentationDriver::Run run, std::function<bool()> keynoteIsRunning,
                                    bool checkingActivePlayback, QString& unasked) {
    if (!keynoteIsRunning())
        co_return Playback::stopped;
    if (checkingActivePlayback) {
        const bool playing = co_await passes(run, Kind::playingProbe, unasked);
        if (playing)
            co_return Playback::playing;
    }
    if (!keynoteIsRunning())
        co_return Playback::unknown;
    const bool stopped = co_await passes(run, Kind::stoppedProbe, unasked);
    if (stopped)
        co_return Playback::stopped;
    if (!checkingActivePlayback) {
        if (!keynoteIsRunning())
            co_return Playback::unknown;
        const bool playing = co_await passes(run, Kind::playingProbe, unasked);
        if (playing)
            co_return Playback::playing;
    }
    co_return Playback::unknown;
}

// Keeps, for the caller's sentence, why an unknown answer's presenter could not be asked.
QCoro::Task<Playback> keynotePlayback(PresentationDriver::Run run, std::function<bool()> isRunning,
                                      bool checkingActivePlayback, std::shared_ptr<QString> unasked) {
    QString why;
    const Playback playback = co_await probePlayback(std::move(run), std::move(isRunning), checkingActivePlayback, why);
    *unasked = playback == Playback::unknown ? why : QString();
    co_return playback;
}

QCoro::Task<std::optional<QString>> perform(PresentationDriver::Run run, PresenterRequest request) {
    co_return co_await run(std::move(request));
}

} // namespace

PresentationDriver PresentationDriver::keynote(PresenterRequest start, bool checkingActivePlayback, Run run,
                                               std::function<bool()> isRunning) {
    PresentationDriver driver;
    driver.bundleIdentifier = keynoteBundleIdentifier;
    driver.isRunning = isRunning;
    auto unasked = std::make_shared<QString>();
    driver.playback = [run, isRunning = std::move(isRunning), checkingActivePlayback, unasked] {
        return keynotePlayback(run, isRunning, checkingActivePlayback, unasked);
    };
    driver.playbackFailure = [unasked] { return *unasked; };
    // Shows the Keynote editor again if a handoff hid it.
    driver.prepareStart = [](LogFunction log) { ZEDIForeground::unhideKeynote(log); };
    driver.start = [run, start = std::move(start)] { return perform(run, start); };
    driver.stop = [run] { return perform(run, PresenterRequest{.kind = Kind::stopAndWait, .slide = 0, .path = {}}); };
    return driver;
}
