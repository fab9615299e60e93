#include "Handoff/PresentationDriver.hpp"

#include "VarnelCore/Mappings.hpp"

namespace {

QCoro::Task<std::optional<QString>> runCommand(PresentationDriver::Run run, Command command) {
    co_return co_await run(std::move(command));
}

QCoro::Task<std::optional<QString>> unavailableStop() {
    co_return QStringLiteral("The Keynote Stop command could not be built.");
}

// Without process discovery the playback cannot be told; neither probe is run, so none can launch Keynote.
QCoro::Task<DisplayHandoff::Playback> playbackUnknown() {
    co_return DisplayHandoff::Playback::unknown;
}

} // namespace

// Keynote's process discovery and playback probes come with the ZEDI foreground service. Until then the driver
// counts Keynote as possibly running, so a Stop is never skipped on a guess, and reports its playback as unknown.
PresentationDriver PresentationDriver::keynote(const Command& startCommand, bool, Run run) {
    PresentationDriver driver;
    driver.bundleIdentifier = keynoteBundleIdentifier;
    driver.isRunning = [] { return true; };
    driver.playback = &playbackUnknown;
    driver.prepareStart = [](LogFunction) {};
    driver.start = [run, startCommand] { return runCommand(run, startCommand); };
    if (const auto stop = command(Action::keynoteStop, QString(), std::nullopt, true))
        driver.stop = [run, stop = *stop] { return runCommand(run, stop); };
    else
        driver.stop = &unavailableStop;
    return driver;
}
