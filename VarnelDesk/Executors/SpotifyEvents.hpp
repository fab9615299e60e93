#pragma once

#include "Executors/SpotifyTransport.hpp"

#include <QString>

#include <chrono>
#include <optional>

class SerialQueue;
struct AppleEventValue;

// Spotify over raw Apple Events addressed to its process. Every event is built, sent and waited for on one
// serial queue, so the process never has more than one Spotify event in flight and they go in call order.
class SpotifyEvents final : public SpotifyTransport {
public:
    static inline const QString bundleIdentifier = QStringLiteral("com.spotify.client");
    static constexpr std::chrono::seconds launchWait{3};
    static constexpr std::chrono::milliseconds launchPoll{75};

    // "varnel.desk.spotify.events".
    static SerialQueue& queue();

    // Main thread.
    QCoro::Task<qint32> prepare(CancellationToken quitting) override;
    QCoro::Task<bool> isPlaying(qint32 pid) override;
    QCoro::Task<int> volume(qint32 pid) override;
    QCoro::Task<> setVolume(int volume, qint32 pid) override;
    QCoro::Task<> setPlaying(bool playing, qint32 pid) override;
    // Spotify's application volume always takes.
    QCoro::Task<bool> canSetVolume(qint32 pid) override;
    // The cue's command line, on the command runner's Spotify queue.
    QCoro::Task<std::optional<QString>> perform(Action action, Command command, std::optional<qint32> pid,
                                                CancellationToken quitting) override;

private:
    // One event on the queue: a property read (no value) or write, or a play/pause command (no property).
    static std::optional<AppleEventValue> send(qint32 pid, std::optional<QString> property, std::optional<qint32> value,
                                               bool playback);
};
