#include "Handoff/PresentationDriver.hpp"

#include "Handoff/ZEDIForeground.hpp"

#include "VarnelCore/Mappings.hpp"

namespace {

using DisplayHandoff::Playback;

bool keynoteIsRunning() {
    return ZEDIForeground::discover(keynoteBundleIdentifier).application != nullptr;
}

QCoro::Task<bool> passes(PresentationDriver::Run run, Command probe) {
    const auto error = co_await run(std::move(probe));
    co_return !error.has_value();
}

// The probes only run while Keynote runs, so none can launch it. The handoff asks for active playback first, the
// Start path for a stopped presenter first; neither probe passing means the state is unknown.
QCoro::Task<Playback> keynotePlayback(PresentationDriver::Run run, bool checkingActivePlayback) {
    if (!keynoteIsRunning())
        co_return Playback::stopped;
    if (checkingActivePlayback) {
        const bool playing = co_await passes(run, Command::keynotePlayingProbe());
        if (playing)
            co_return Playback::playing;
    }
    if (!keynoteIsRunning())
        co_return Playback::unknown;
    const bool stopped = co_await passes(run, Command::keynoteStoppedProbe());
    if (stopped)
        co_return Playback::stopped;
    if (!checkingActivePlayback) {
        if (!keynoteIsRunning())
            co_return Playback::unknown;
        const bool playing = co_await passes(run, Command::keynotePlayingProbe());
        if (playing)
            co_return Playback::playing;
    }
    co_return Playback::unknown;
}

QCoro::Task<std::optional<QString>> runCommand(PresentationDriver::Run run, Command command) {
    co_return co_await run(std::move(command));
}

QCoro::Task<std::optional<QString>> stopUnavailable() {
    co_return QStringLiteral("Presentation Stop is unavailable.");
}

} // namespace

PresentationDriver PresentationDriver::keynote(const Command& startCommand, bool checkingActivePlayback, Run run) {
    PresentationDriver driver;
    driver.bundleIdentifier = keynoteBundleIdentifier;
    driver.isRunning = &keynoteIsRunning;
    driver.playback = [run, checkingActivePlayback] { return keynotePlayback(run, checkingActivePlayback); };
    // Shows the Keynote editor again if a handoff hid it.
    driver.prepareStart = [](LogFunction log) { ZEDIForeground::unhideKeynote(log); };
    driver.start = [run, startCommand] { return runCommand(run, startCommand); };
    if (const auto stop = command(Action::keynoteStop, QString(), std::nullopt, true))
        driver.stop = [run, stop = *stop] { return runCommand(run, stop); };
    else
        driver.stop = &stopUnavailable;
    return driver;
}
