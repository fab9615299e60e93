#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <variant>

// A child process to start: an absolute executable path and its arguments, never a shell line.
struct Command {
    QString executable;
    QStringList arguments;

    bool operator==(const Command&) const = default;
};

// What a presentation action asks of the presenter that carries it out.
struct PresenterRequest {
    enum class Kind { start, next, previous, stop, stopAndWait, goToSlide, playingProbe, stoppedProbe, openAndStart };
    Kind kind = Kind::start;
    qint32 slide = 0; // goToSlide: 1 or more
    QString path;     // openAndStart: absolute

    bool operator==(const PresenterRequest&) const = default;
};

// What a Spotify action asks of the player.
struct SpotifyRequest {
    enum class Kind { play, pause, track, playlist };
    Kind kind = Kind::play;
    QString uri; // track and playlist: the canonical "spotify:<kind>:<id>"

    bool operator==(const SpotifyRequest&) const = default;
};

// What a standard mapping asks for, typed where the mapping is read and carried unchanged to the executor that does
// it, so nothing on the way builds or reads a script.
using ActionRequest = std::variant<PresenterRequest, SpotifyRequest, Command>;
