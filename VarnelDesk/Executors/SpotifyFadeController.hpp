#pragma once

#include "Executors/SpotifyTransport.hpp"
#include "Platform/TaskHandle.hpp"
#include "VarnelCore/Mappings.hpp"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class UserDefaults;

// Runs Spotify cues one at a time on the main thread, fading Spotify's own application volume. One cue waits at
// most: a newer one replaces it, and pre-empts the running cue at its next step. While a fade is under way the
// volume to return to is kept, and persisted so that a crash of this program cannot leave Spotify silent.
class SpotifyFadeController {
public:
    struct Cue {
        Action action = Action::spotifyPlay;
        int tenths = 0; // fade length; 0 means no fade
        Command command;
        bool fromOSC = false;
        std::function<bool()> stillValid;
        std::function<void(std::optional<QString>)> completed; // called exactly once
    };

    struct Baseline {
        qint32 pid = 0;
        int volume = 0;
        bool operator==(const Baseline&) const = default;
    };

    // Runs a cue's own command line on the command runner's Spotify queue: none on success, else the failure.
    using CommandRunner = std::function<QCoro::Task<std::optional<QString>>(Command)>;

    static inline const QString recoveryKey = QStringLiteral("spotify-pending-volume-recovery");

    // `defaults` may be null: nothing is then persisted. An empty runner means the command runner.
    SpotifyFadeController(std::shared_ptr<SpotifyTransport> spotify, UserDefaults* defaults,
                          CommandRunner runCommand = {});
    // Destroy it only once its worker has finished (quitting waits for it); cues still waiting are dropped.
    ~SpotifyFadeController();
    SpotifyFadeController(const SpotifyFadeController&) = delete;
    SpotifyFadeController& operator=(const SpotifyFadeController&) = delete;

    // Returns at once; the outcome arrives through `completed`.
    void submit(Action action, int tenths, Command command, bool fromOSC, std::function<bool()> stillValid,
                std::function<void(std::optional<QString>)> completed);

    // The running worker, empty when there is none: it exists from the submission that starts it until it finds
    // nothing left to do. Quitting waits for worker().finished().
    const TaskHandle& worker() const { return m_worker; }
    bool hasWorker() const { return m_worker.isValid(); }

    const std::optional<Cue>& pending() const { return m_pending; }
    // Empties the waiting slot and hands its cue to the caller, who completes it.
    std::optional<Cue> takePending();

    bool isActive() const { return m_active.has_value(); }
    const std::optional<Baseline>& baseline() const { return m_baseline; }
    std::optional<int> recoveryVolume() const { return m_recoveryVolume; }

private:
    QCoro::Task<> drain();
    QCoro::Task<> execute(const Cue& cue);
    QCoro::Task<> executeSpecific(const Cue& cue, qint32 pid);
    QCoro::Task<> executePlay(const Cue& cue, qint32 pid);
    QCoro::Task<> executePause(const Cue& cue, qint32 pid);
    QCoro::Task<> recover(Baseline baseline);
    void checkForNewCue();
    void dropInvalidPending();

    QCoro::Task<> ramp(int from, int to, int tenths, qint32 pid);
    QCoro::Task<> verifyVolume(int target, qint32 pid);
    QCoro::Task<> restoreVolume(int volume, qint32 pid);
    QCoro::Task<> waitForPlayback(bool playing, qint32 pid);

    void recordBaseline(qint32 pid, int volume);
    void clearFadeState();

    std::shared_ptr<SpotifyTransport> m_spotify;
    UserDefaults* m_defaults = nullptr;
    CommandRunner m_runCommand;
    std::optional<Cue> m_pending;
    std::optional<Cue> m_active;
    TaskHandle m_worker;
    std::optional<Baseline> m_baseline;
    std::optional<int> m_recoveryVolume;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
