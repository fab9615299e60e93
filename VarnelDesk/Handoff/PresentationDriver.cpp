#include "Handoff/PresentationDriver.hpp"

#include "Handoff/ZEDIForeground.hpp"

#include "VarnelCore/Mappings.hpp"

namespace {

using DisplayHandoff::Playback;

bool keynoteIsRunning() {
    return ZEDIForeground::discover(keynoteBundleIdentifier).application != nullptr;
}

using Kind = PresenterRequest::Kind;

QCoro::Task<bool> passes(PresentationDriver::Run run, Kind probe) {
    const auto error = co_await run(PresenterRequest{.kind = probe, .slide = 0, .path = {}});
    co_return !error.has_value();
}

// The probes only run while Keynote runs, so none can launch it. The handoff asks for active playback first, the
// Start path for a stopped presenter first; neither probe passing means the state is unknown.
QCoro::Task<Playback> keynotePlayback(PresentationDriver::Run run, bool checkingActivePlayback) {
    if (!keynoteIsRunning())
        co_return Playback::stopped;
    if (checkingActivePlayback) {
        const bool playing = co_await passes(run, Kind::playingProbe);
        if (playing)
            co_return Playback::playing;
    }
    if (!keynoteIsRunning())
        co_return Playback::unknown;
    const bool stopped = co_await passes(run, Kind::stoppedProbe);
    if (stopped)
        co_return Playback::stopped;
    if (!checkingActivePlayback) {
        if (!keynoteIsRunning())
            co_return Playback::unknown;
        const bool playing = co_await passes(run, Kind::playingProbe);
        if (playing)
            co_return Playback::playing;
    }
    co_return Playback::unknown;
}

QCoro::Task<std::optional<QString>> perform(PresentationDriver::Run run, PresenterRequest request) {
    co_return co_await run(std::move(request));
}

} // namespace

PresentationDriver PresentationDriver::keynote(PresenterRequest start, bool checkingActivePlayback, Run run) {
    PresentationDriver driver;
    driver.bundleIdentifier = keynoteBundleIdentifier;
    driver.isRunning = &keynoteIsRunning;
    driver.playback = [run, checkingActivePlayback] { return keynotePlayback(run, checkingActivePlayback); };
    // Shows the Keynote editor again if a handoff hid it.
    driver.prepareStart = [](LogFunction log) { ZEDIForeground::unhideKeynote(log); };
    driver.start = [run, start = std::move(start)] { return perform(run, start); };
    driver.stop = [run] { return perform(run, PresenterRequest{.kind = Kind::stopAndWait, .slide = 0, .path = {}}); };
    return driver;
}
