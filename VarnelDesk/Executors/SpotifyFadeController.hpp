#pragma once

#include "Executors/SpotifyTransport.hpp"
#include "Runtime/TaskHandle.hpp"
#include "VarnelCore/Mappings.hpp"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KeyValueStore;

// Runs Spotify cues one at a time on the main thread, fading Spotify's own application volume. One cue waits at
// most: a newer one replaces it, and pre-empts the running cue at its next step. While a fade is under way the
// volume to return to is kept, and persisted so that a crash of this program cannot leave Spotify silent.
class SpotifyFadeController {
public:
    struct Cue {
        SpotifyRequest request;
        int tenths = 0; // fade length; 0 means no fade
        bool fromOSC = false;
        std::function<bool()> stillValid;
        std::function<void(std::optional<QString>)> completed; // called exactly once
    };

    struct Baseline {
        qint32 pid = 0;
        int volume = 0;
        bool operator==(const Baseline&) const = default;
    };

    // Does a cue's own work besides its fade: none on success, else the failure.
    using RequestRunner = std::function<QCoro::Task<std::optional<QString>>(SpotifyRequest)>;

    static inline const QString recoveryKey = QStringLiteral("spotify-pending-volume-recovery");

    // Whether a completion says the cue did its work without the fade it asked for, because the player keeps its own
    // volume: done, but not as asked.
    static bool isWithoutFade(const QString& completion);
    // Whether a completion says the cue was left because this program quit while Spotify was launching.
    static bool isQuitting(const QString& completion);

    // `defaults` may be null: nothing is then persisted. An empty runner means the transport's own (perform()).
    SpotifyFadeController(std::shared_ptr<SpotifyTransport> spotify, KeyValueStore* defaults,
                          RequestRunner runRequest = {});
    // Cues still waiting are dropped. A worker still running ends at its next turn without completing its cue,
    // sending anything more or touching the user defaults, so a stored recovery volume waits for the next start.
    ~SpotifyFadeController();
    SpotifyFadeController(const SpotifyFadeController&) = delete;
    SpotifyFadeController& operator=(const SpotifyFadeController&) = delete;

    // Returns at once; the outcome arrives through `completed`.
    void submit(SpotifyRequest request, int tenths, bool fromOSC, std::function<bool()> stillValid,
                std::function<void(std::optional<QString>)> completed);

    // The running worker, empty when there is none: it exists from the submission that starts it until it finds
    // nothing left to do. Quitting waits for worker().finished().
    const TaskHandle& worker() const;
    bool hasWorker() const { return worker().isValid(); }

    // This program is quitting: a wait for Spotify to finish launching ends at once, now and for every later cue,
    // failing its cue with SpotifyTransport::quittingText. Work against a running Spotify, fades too, goes on.
    void cancelLaunchWaits();

    const std::optional<Cue>& pending() const;
    // Empties the waiting slot and hands its cue to the caller, who completes it.
    std::optional<Cue> takePending();

    bool isActive() const;
    const std::optional<Baseline>& baseline() const;
    std::optional<int> recoveryVolume() const;

private:
    // Everything the worker touches; the worker shares it, so it outlives a controller destroyed mid-cue.
    struct State;
    std::shared_ptr<State> m_state;
};
