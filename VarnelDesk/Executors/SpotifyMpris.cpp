#include "Executors/SpotifyMpris.hpp"

#include "Executors/ActionRunner.hpp"
#include "Executors/SpotifyRamp.hpp"
#include "Platform/Applications.hpp"
#include "Platform/Clock.hpp"
#include "Platform/DBus/SessionBus.hpp"
#include "Platform/Media/Mpris.hpp"
#include "Platform/Platform.hpp"
#include "Platform/PlatformError.hpp"
#include "Platform/Sleep.hpp"
#include "Platform/Xdg/DesktopEntry.hpp"
#include "Runtime/QueueNames.hpp"
#include "Runtime/SerialQueue.hpp"

#include <QDBusObjectPath>
#include <QUrl>

#include <cmath>

namespace {

using namespace std::chrono_literals;

const QString noBusText = QStringLiteral("There is no D-Bus session bus, so Spotify cannot be controlled.");
const QString quitText = QStringLiteral("Spotify quit before the cue finished.");
const QString noAnswerText = QStringLiteral("Spotify did not answer within 2 seconds.");
const QString notStartedText =
    QStringLiteral("Spotify did not start the requested content. Check that it is available on this computer.");
const QString notPausedText = QStringLiteral("Spotify did not pause the previous playback.");

// Volume and playback state, one call at a time.
SerialQueue& eventsQueue() {
    return SerialQueue::named(QueueNames::spotifyEvents);
}

// Thrown by a cue's first call to Spotify's own name when nobody owns it: Spotify is not running.
struct NotRunning {};

// Throws the sentence for a call that was not answered.
void check(const QDBusMessage& reply) {
    switch (Mpris::outcomeOf(reply)) {
    case Mpris::Outcome::answered:
        return;
    case Mpris::Outcome::gone:
        throw InvalidSettings(quitText);
    case Mpris::Outcome::silent:
        throw InvalidSettings(noAnswerText);
    case Mpris::Outcome::disconnected:
        throw InvalidSettings(noBusText);
    case Mpris::Outcome::refused:
        throw InvalidSettings(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    }
}

// Asks `done` again every `poll` until it says yes or `wait` has passed. Blocks a queue.
template <class F> bool waitFor(std::chrono::milliseconds wait, std::chrono::milliseconds poll, F done) {
    Clock& clock = platform().clock();
    const Instant deadline = clock.now() + wait;
    for (;;) {
        if (done())
            return true;
        if (clock.now() >= deadline)
            return false;
        blockingSleepFor(poll);
    }
}

// Whether the current item is the track of `uri` ("spotify:track:<id>"): Spotify names it by an object path that ends
// in /track/<id> (older clients by the URI itself), and gives its web link.
bool isCurrentTrack(const QVariantMap& metadata, const QString& uri) {
    const QVariant trackID = metadata.value(QStringLiteral("mpris:trackid"));
    const QString track = trackID.metaType() == QMetaType::fromType<QDBusObjectPath>()
                              ? qvariant_cast<QDBusObjectPath>(trackID).path()
                              : trackID.toString();
    const QString ending = QStringLiteral("/track/") + uri.section(u':', 2);
    const QUrl link(metadata.value(QStringLiteral("xesam:url")).toString());
    return track == uri || track.endsWith(ending) || link.path().endsWith(ending);
}

} // namespace

// One player, by its unique name. Its calls block: they run on the Spotify queues. A player reached by Spotify's own
// name takes the unique name of whoever answers its first call, so every later call of the cue goes there.
struct SpotifyMpris::Player {
    QDBusConnection bus;
    QString name;
    bool byServiceName = false;

    QVariant read(const QString& property) {
        const QDBusMessage reply = Mpris::getProperty(bus, name, property);
        answered(reply);
        return Mpris::propertyValue(reply);
    }
    void invoke(const QString& method, const QVariantList& arguments = {}) {
        answered(Mpris::call(bus, name, Mpris::playerInterface, method, arguments));
    }
    void answered(const QDBusMessage& reply) {
        if (byServiceName) {
            if (Mpris::isUnowned(reply))
                throw NotRunning();
            check(reply);
            name = reply.service();
            byServiceName = false;
            return;
        }
        check(reply);
    }
    bool isPlaying() {
        const QString status = read(QStringLiteral("PlaybackStatus")).toString();
        if (status == u"Playing")
            return true;
        if (status == u"Paused" || status == u"Stopped")
            return false;
        throw InvalidSettings(SpotifyTransport::noStateText);
    }
    // The player's volume is a fraction; the program's is 0 to 100.
    int volume() {
        const QVariant value = read(QStringLiteral("Volume"));
        if (value.metaType() != QMetaType::fromType<double>())
            throw InvalidSettings(SpotifyTransport::noVolumeText);
        const double percent = std::round(value.toDouble() * 100.0);
        if (!std::isfinite(percent) || !SpotifyRamp::isValidVolume(qint64(percent)))
            throw InvalidSettings(SpotifyTransport::noVolumeText);
        return int(percent);
    }
    void setVolume(int volume) {
        answered(Mpris::setProperty(bus, name, QStringLiteral("Volume"), double(volume) / 100.0));
    }
    QVariantMap metadata() { return read(QStringLiteral("Metadata")).toMap(); }
};

SpotifyMpris::SpotifyMpris() = default;

SpotifyMpris::SpotifyMpris(QDBusConnection bus) : SpotifyMpris(std::move(bus), Limits()) {}

SpotifyMpris::SpotifyMpris(QDBusConnection bus, Limits limits)
    : m_bus(std::move(bus)), m_lookedForBus(true), m_limits(limits) {}

QDBusConnection SpotifyMpris::bus() {
    if (!m_lookedForBus) {
        m_bus = SessionBus::ifPresent();
        m_lookedForBus = true;
    }
    if (!m_bus || !m_bus->isConnected())
        throw InvalidSettings(noBusText);
    return *m_bus;
}

SpotifyMpris::Player SpotifyMpris::player(qint32 pid) const {
    const auto found = m_players.find(pid);
    if (found == m_players.end() || !m_bus)
        throw InvalidSettings(quitText);
    return Player{*m_bus, found->second, false};
}

QCoro::Task<qint32> SpotifyMpris::prepare(CancellationToken quitting) {
    const QDBusConnection bus = this->bus();
    auto lookup = [bus] { return Mpris::owner(bus, Mpris::spotifyService); };
    std::optional<Mpris::Owner> owner = co_await eventsQueue().run(lookup);
    if (!owner) {
        const auto location = platform().applications().applicationLocation(bundleIdentifier);
        if (!location)
            throw InvalidSettings(notInstalledText);
        if (quitting.isCancelled())
            throw InvalidSettings(quittingText);
        // Nothing here brings it forward; where its window goes is the desktop's choice.
        if (const auto failure = DesktopEntries::start(*location))
            throw PlatformError(*failure);
        Clock& clock = platform().clock();
        const Instant deadline = clock.now() + m_limits.launchWait;
        while (!owner) {
            if (clock.now() >= deadline)
                throw InvalidSettings(notLaunchedText);
            if (co_await sleepUntil(clock.now() + m_limits.launchPoll, quitting) == SleepResult::cancelled)
                throw InvalidSettings(quittingText);
            owner = co_await eventsQueue().run(lookup);
        }
    }
    // Only the player found now is reachable: whatever an earlier one was sent goes nowhere else.
    m_players = {{owner->pid, owner->uniqueName}};
    co_return owner->pid;
}

QCoro::Task<bool> SpotifyMpris::isPlaying(qint32 pid) {
    auto work = [player = player(pid)]() mutable { return player.isPlaying(); };
    co_return co_await eventsQueue().run(work);
}

QCoro::Task<int> SpotifyMpris::volume(qint32 pid) {
    auto work = [player = player(pid)]() mutable { return player.volume(); };
    co_return co_await eventsQueue().run(work);
}

QCoro::Task<> SpotifyMpris::setVolume(int volume, qint32 pid) {
    auto work = [player = player(pid), volume]() mutable { player.setVolume(volume); };
    co_await eventsQueue().run(work);
}

QCoro::Task<> SpotifyMpris::setPlaying(bool playing, qint32 pid) {
    auto work = [player = player(pid), playing]() mutable {
        player.invoke(playing ? QStringLiteral("Play") : QStringLiteral("Pause"));
    };
    co_await eventsQueue().run(work);
}

QCoro::Task<bool> SpotifyMpris::canSetVolume(qint32 pid) {
    auto work = [player = player(pid), settle = m_limits.volumeSettle]() mutable {
        const int before = player.volume();
        const int aside = before > 0 ? before - 1 : before + 1;
        player.setVolume(aside);
        const bool takes = waitFor(settle, 20ms, [&] { return player.volume() == aside; });
        player.setVolume(before);
        // Back where it was before anyone reads it again.
        if (takes)
            waitFor(settle, 20ms, [&] { return player.volume() == before; });
        return takes;
    };
    co_return co_await eventsQueue().run(work);
}

QCoro::Task<std::optional<QString>> SpotifyMpris::perform(SpotifyRequest request, std::optional<qint32> pid,
                                                          CancellationToken quitting) {
    if (!pid) {
        // A cue without a fade asks the bus nothing first: its own work goes to Spotify's name in one job, and only
        // when nobody owns the name is Spotify prepared (started) and the work sent again.
        auto direct = [player = Player{bus(), Mpris::spotifyService, true}, request, limits = m_limits]() mutable {
            try {
                perform(player, request, limits);
                return true;
            } catch (const NotRunning&) {
                return false;
            }
        };
        if (co_await ActionRunner::spotifyQueue().run(direct))
            co_return std::nullopt;
    }
    const qint32 target = pid ? *pid : co_await prepare(std::move(quitting));
    auto work = [player = player(target), request, limits = m_limits]() mutable { perform(player, request, limits); };
    co_await ActionRunner::spotifyQueue().run(work);
    co_return std::nullopt;
}

void SpotifyMpris::perform(Player& player, const SpotifyRequest& request, const Limits& limits) {
    using Kind = SpotifyRequest::Kind;
    const QString& uri = request.uri;
    switch (request.kind) {
    case Kind::track: {
        player.invoke(QStringLiteral("OpenUri"), {uri});
        if (!waitFor(limits.contentWait, limits.contentPoll,
                     [&] { return player.isPlaying() && isCurrentTrack(player.metadata(), uri); }))
            throw InvalidSettings(notStartedText);
        return;
    }
    case Kind::playlist: {
        // Paused first, so that what plays afterwards is the playlist.
        if (player.isPlaying()) {
            player.invoke(QStringLiteral("Pause"));
            if (!waitFor(limits.pauseWait, 50ms, [&] { return !player.isPlaying(); }))
                throw InvalidSettings(notPausedText);
        }
        player.invoke(QStringLiteral("OpenUri"), {uri});
        if (!waitFor(limits.contentWait, limits.contentPoll, [&] { return player.isPlaying(); }))
            throw InvalidSettings(notStartedText);
        return;
    }
    case Kind::pause:
        player.invoke(QStringLiteral("Pause"));
        return;
    case Kind::play:
        player.invoke(QStringLiteral("Play"));
        return;
    }
}
