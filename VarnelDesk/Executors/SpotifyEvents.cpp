/*
 * Drives Spotify by Apple Events sent to its process id. prepare() finds or launches the
 * application and hands back the id that the other calls take, so it comes first. State reads,
 * volume writes and play or pause commands go through send(), which blocks for the reply on the
 * serial queue while the calling coroutine is suspended. perform() goes another way and runs a
 * command line through ActionRunner.
 */
#include "Executors/SpotifyEvents.hpp"

#include "Executors/ActionRunner.hpp"
#include "Executors/SpotifyRamp.hpp"
#include "Platform/AppleEvents.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Platform.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Sleep.hpp"
#include "Platform/Workspace.hpp"
#include "VarnelCore/Mappings.hpp"

namespace {

constexpr qint32 automationDenied = -1743;

const QString deniedText =
    QStringLiteral("Automation denied. Check System Settings \u2192 Privacy & Security \u2192 Automation.");

// Takes the first four characters, so the text must have at least that many, as pPlS and pVol do.
FourCharCode code(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return fourCharCode({bytes[0], bytes[1], bytes[2], bytes[3], '\0'});
}

// Blocking work on the Spotify events queue; the caller is suspended, never blocked.
template <class F> auto offMain(F body) {
    return SpotifyEvents::queue().run(std::move(body));
}

} // namespace

SerialQueue& SpotifyEvents::queue() {
    return SerialQueue::named(QStringLiteral("varnel.desk.spotify.events"), SerialQueue::Priority::userInitiated);
}

QCoro::Task<qint32> SpotifyEvents::prepare(CancellationToken quitting) {
    Workspace& workspace = platform().workspace();
    const auto running = workspace.runningApplications(bundleIdentifier);
    RunningApplicationRef application = running.empty() ? nullptr : running.front();
    if (!application) {
        const auto location = workspace.applicationLocation(bundleIdentifier);
        if (!location)
            throw InvalidSettings(notInstalledText);
        // Asked just before the launch, so that a program on its way out does not start Spotify.
        if (quitting.isCancelled())
            throw InvalidSettings(quittingText);
        // In the background: this program keeps the foreground.
        application = co_await workspace.openApplication(*location, false);
        if (!application)
            throw InvalidSettings(notLaunchedText);
    }
    Clock& clock = platform().clock();
    // The wait also covers an instance that was already running but still launching. With 3 s and
    // a poll every 75 ms it looks about 40 times; readiness is tested before the deadline, so a
    // launch that finishes by the last look still counts.
    const Instant deadline = clock.now() + launchWait;
    for (;;) {
        if (application->isFinishedLaunching())
            co_return qint32(application->processIdentifier());
        if (application->isTerminated() || clock.now() >= deadline)
            throw InvalidSettings(notLaunchedText);
        if (co_await sleepUntil(clock.now() + launchPoll, quitting) == SleepResult::cancelled)
            throw InvalidSettings(quittingText);
    }
}

QCoro::Task<bool> SpotifyEvents::isPlaying(qint32 pid) {
    const auto result = co_await offMain([pid] { return send(pid, QStringLiteral("pPlS"), std::nullopt, false); });
    const auto state = result ? result->enumerated : std::nullopt;
    if (state == fourCharCode("kPSP"))
        co_return true;
    if (state == fourCharCode("kPSp") || state == fourCharCode("kPSS"))
        co_return false;
    // A missing reply or a state other than the three above is an error; taking it for paused
    // could make a cue act on a wrong state.
    throw InvalidSettings(noStateText);
}

QCoro::Task<int> SpotifyEvents::volume(qint32 pid) {
    const auto result = co_await offMain([pid] { return send(pid, QStringLiteral("pVol"), std::nullopt, false); });
    const auto volume = result ? result->int32Value : std::nullopt;
    // A missing or out-of-range volume is refused here, because a fade uses what it reads as the
    // level to come back to.
    if (!volume || !SpotifyRamp::isValidVolume(*volume))
        throw InvalidSettings(noVolumeText);
    co_return int(*volume);
}

QCoro::Task<> SpotifyEvents::setVolume(int volume, qint32 pid) {
    co_await offMain([volume, pid] { send(pid, QStringLiteral("pVol"), qint32(volume), false); });
}

QCoro::Task<> SpotifyEvents::setPlaying(bool playing, qint32 pid) {
    co_await offMain([playing, pid] { send(pid, std::nullopt, std::nullopt, playing); });
}

QCoro::Task<bool> SpotifyEvents::canSetVolume(qint32) {
    co_return true;
}

QCoro::Task<std::optional<QString>> SpotifyEvents::perform(Action, Command command, std::optional<qint32>,
                                                           CancellationToken) {
    co_return co_await ActionRunner::run(command.executable, command.arguments, true);
}

std::optional<AppleEventValue> SpotifyEvents::send(qint32 pid, std::optional<QString> property,
                                                   std::optional<qint32> value, bool playback) {
    AppleEventRequest request;
    request.target = pid;
    if (property) {
        request.eventClass = fourCharCode("core");
        // The presence of a value picks the verb: pVol with 30 becomes core/setd with 30 as its
        // data, pVol alone becomes core/getd. The playback flag counts only in the other branch.
        request.eventID = value ? fourCharCode("setd") : fourCharCode("getd");
        request.property = code(*property);
        request.data = value;
    } else {
        request.eventClass = fourCharCode("spfy");
        request.eventID = playback ? fourCharCode("Play") : fourCharCode("Paus");
    }
    try {
        // An error can come inside the reply or as an exception. Throwing the first kind within
        // the try sends both through one handler, where a denied permission becomes a text for the
        // user and other codes pass on unchanged.
        const AppleEventReply reply = platform().appleEvents().send(request);
        if (!reply.errorNumber || *reply.errorNumber == 0)
            return reply.result;
        throw AppleEventError(*reply.errorNumber, reply.errorText);
    } catch (const AppleEventError& error) {
        if (error.code() == automationDenied)
            throw InvalidSettings(deniedText);
        throw;
    }
}
