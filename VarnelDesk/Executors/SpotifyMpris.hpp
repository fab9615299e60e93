#pragma once

#include "Executors/SpotifyTransport.hpp"

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <map>
#include <optional>

// Spotify over MPRIS on the session bus. prepare() finds the player that owns Spotify's name, or starts Spotify
// through its desktop entry and waits for its player, and answers the player's process id. Every later call for
// that id goes to the unique bus name found then, never to Spotify's name: a Spotify restarted meanwhile is another
// player and receives nothing meant for the one before. Volume and playback go over "varnel.desk.spotify.events",
// a cue's own play, pause and content over "varnel.desk.spotify.instant"; the main thread only waits. A cue without
// a fade needs no process id: its work goes to Spotify's name in one job, the rest of it to the unique name that
// answered the first call.
class SpotifyMpris final : public SpotifyTransport {
public:
    struct Limits {
        // Spotify's own client takes several seconds to put its player on the bus, more on a cold start.
        std::chrono::milliseconds launchWait{20'000};
        std::chrono::milliseconds launchPoll{75};
        // How long a track or playlist may take to start, checked every contentPoll.
        std::chrono::milliseconds contentWait{4'000};
        std::chrono::milliseconds contentPoll{100};
        // How long a previous playback may take to pause before a playlist starts, checked every 50 ms.
        std::chrono::milliseconds pauseWait{1'000};
        // How long a volume set may take to read back when the capability is checked.
        std::chrono::milliseconds volumeSettle{200};
    };

    static inline const QString bundleIdentifier = QStringLiteral("com.spotify.client");

    // Over the session bus, looked for when the first cue needs it.
    SpotifyMpris();
    // Over `bus`.
    explicit SpotifyMpris(QDBusConnection bus);
    SpotifyMpris(QDBusConnection bus, Limits limits);

    // Main thread.
    QCoro::Task<qint32> prepare(CancellationToken quitting) override;
    QCoro::Task<bool> isPlaying(qint32 pid) override;
    QCoro::Task<int> volume(qint32 pid) override;
    QCoro::Task<> setVolume(int volume, qint32 pid) override;
    QCoro::Task<> setPlaying(bool playing, qint32 pid) override;
    // Sets the volume one step aside, reads it back and sets it back.
    QCoro::Task<bool> canSetVolume(qint32 pid) override;
    // Play and Pause, or OpenUri with the request's URI and then waiting for that content to play. Failures are
    // thrown.
    QCoro::Task<std::optional<QString>> perform(SpotifyRequest request, std::optional<qint32> pid,
                                                CancellationToken quitting) override;

private:
    struct Player;
    QDBusConnection bus();
    // A cue's own work against `player`. Blocks: on the Spotify queue.
    static void perform(Player& player, const SpotifyRequest& request, const Limits& limits);
    // The player prepare() found for `pid`; throws when there was none.
    Player player(qint32 pid) const;

    std::optional<QDBusConnection> m_bus;
    bool m_lookedForBus = false;
    Limits m_limits;
    // The unique bus name of each process prepare() answered. Main thread.
    std::map<qint32, QString> m_players;
};
