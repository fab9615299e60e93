#pragma once

#include <QCoroTask>
#include <QtGlobal>

// How the fade controller reaches Spotify. Every operation suspends its caller on the main thread and fails by
// throwing: InvalidSettings for this program's own sentences, else the platform's error.
class SpotifyTransport {
public:
    virtual ~SpotifyTransport() = default;

    // Finds Spotify running or opens it in the background, and waits until it has finished launching.
    virtual QCoro::Task<qint32> prepare() = 0;
    virtual QCoro::Task<bool> isPlaying(qint32 pid) = 0;
    // The application volume, 0 to 100.
    virtual QCoro::Task<int> volume(qint32 pid) = 0;
    virtual QCoro::Task<> setVolume(int volume, qint32 pid) = 0;
    virtual QCoro::Task<> setPlaying(bool playing, qint32 pid) = 0;
};
