#pragma once

#include "Executors/SpotifyTransport.hpp"
#include "Platform/Clock.hpp"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The request of a Spotify action, carrying `uri` (for tests, any text that tells cues apart).
inline SpotifyRequest spotifyRequest(Action action, QString uri = {}) {
    using Kind = SpotifyRequest::Kind;
    const Kind kind = action == Action::spotifyPause      ? Kind::pause
                      : action == Action::spotifyTrack    ? Kind::track
                      : action == Action::spotifyPlaylist ? Kind::playlist
                                                          : Kind::play;
    return {.kind = kind, .uri = std::move(uri)};
}

// A scriptable Spotify player for tests: its volume, its player state, how long it takes to answer and the
// failures a test arranges. It answers as a SpotifyTransport on the main thread, each call costing virtual time on
// the fake clock. Every call it receives is recorded with its instant.
class FakeSpotify {
public:
    enum class State { playing, paused, stopped };
    enum class Kind { prepare, isPlaying, volume, setVolume, setPlaying, perform };

    struct Call {
        Kind kind;
        int value = 0; // the volume set, 1 for play and 0 for pause, or the performed request's kind
        Instant at{};  // when it arrived
        bool operator==(const Call&) const = default;
    };

    // Arrange these before the code under test runs.
    qint32 pid = 4242;
    int volume = 100;
    State state = State::paused;
    // Virtual time a transport call takes before it answers.
    std::chrono::milliseconds eventCost{0};
    // Virtual time prepare() then waits for Spotify to finish launching, unless it is told the program quits.
    std::chrono::milliseconds launchTime{0};
    // How long after a play or pause command the new state shows.
    std::chrono::milliseconds stateDelay{0};
    // Play and pause commands that Spotify accepts but ignores.
    bool ignoresPlayback = false;
    // Volumes it accepts and ignores, keeping its own: the transport then answers that it cannot set the volume.
    bool ignoresVolume = false;
    // What a volume read gives after `set`: Spotify keeps its own steps.
    std::function<int(int set)> storedVolume = [](int set) { return set; };
    // A text fails the call with it (as InvalidSettings); none lets it through. It runs under the player's lock, so
    // it must not call back into the player.
    std::function<std::optional<QString>(const Call&)> failure;

    // The transport face; it shares this player.
    std::shared_ptr<SpotifyTransport> transport();

    std::vector<Call> calls() const;
    std::vector<int> volumesSet() const;
    int count(Kind kind) const;
    void clearCalls();
    bool isPlaying();

private:
    friend class FakeSpotifyTransport;
    // Records the call and answers whether it fails; under the lock.
    std::optional<QString> arrive(Kind kind, int value);
    void applyPlayback(bool playing);
    void settleState();

    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::optional<State> m_nextState;
    Instant m_nextStateAt{};
};
