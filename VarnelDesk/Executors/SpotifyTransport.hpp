#pragma once

#include "Runtime/Cancellation.hpp"
#include "VarnelCore/Mappings.hpp"

#include <QCoroTask>
#include <QString>
#include <QtGlobal>

#include <optional>

// How the fade controller reaches Spotify. Every operation suspends its caller on the main thread and fails by
// throwing: InvalidSettings for this program's own sentences, else the platform's error.
class SpotifyTransport {
public:
    virtual ~SpotifyTransport() = default;

    // The sentences of the failures every transport can meet.
    static inline const QString notInstalledText = QStringLiteral("Spotify is not installed.");
    static inline const QString notLaunchedText =
        QStringLiteral("Spotify did not finish launching. Try the cue once Spotify is ready.");
    static inline const QString noStateText = QStringLiteral("Spotify did not report its playback state.");
    static inline const QString noVolumeText = QStringLiteral("Spotify did not report a valid application volume.");
    static inline const QString quittingText = QStringLiteral("Quorvel quit before Spotify finished launching.");

    // Finds Spotify running or opens it in the background, and waits until it has finished launching. Once
    // `quitting` is cancelled the wait ends at once and nothing more is opened: it fails with quittingText.
    virtual QCoro::Task<qint32> prepare(CancellationToken quitting) = 0;
    virtual QCoro::Task<bool> isPlaying(qint32 pid) = 0;
    // The application volume, 0 to 100.
    virtual QCoro::Task<int> volume(qint32 pid) = 0;
    virtual QCoro::Task<> setVolume(int volume, qint32 pid) = 0;
    virtual QCoro::Task<> setPlaying(bool playing, qint32 pid) = 0;
    // Whether a volume set now is the volume read back: some players accept every volume and keep their own. It may
    // move the volume one step and back to find out.
    virtual QCoro::Task<bool> canSetVolume(qint32 pid) = 0;
    // A cue's own work besides its fade: play, pause, or start the request's track or playlist. With a process id it
    // goes to that Spotify; without one it finds or opens Spotify first, as prepare(quitting) does. None on success,
    // else the failure.
    virtual QCoro::Task<std::optional<QString>> perform(SpotifyRequest request, std::optional<qint32> pid,
                                                        CancellationToken quitting) = 0;
};
