#pragma once

#include "VarnelCore/LocalAction.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/SequenceMapping.hpp"
#include "VarnelCore/VarnelSettings.hpp"
#include "VarnelCore/VisualAction.hpp"

#include <QUrl>

// A settings document as a show would have it: a dozen mappings of every kind (presentation and music control, a
// disabled one, scripts approved and not, guided actions for other applications, opening a file and a web address,
// a sequence with a wait), two applications in the workspace, one a favourite.
inline VarnelSettings realisticSettings() {
    VarnelSettings settings;
    settings.mappings = {
        Mapping(QStringLiteral("/keynote/start"), Action::keynoteStart),
        Mapping(QStringLiteral("/keynote/next"), Action::keynoteNext),
        Mapping(QStringLiteral("/keynote/previous"), Action::keynotePrevious),
        Mapping(QStringLiteral("/keynote/stop"), Action::keynoteStop),
        Mapping(QStringLiteral("/keynote/goto"), Action::keynoteGoto),
        Mapping(QStringLiteral("/spotify/play"), Action::spotifyPlay),
        Mapping(QStringLiteral("/spotify/pause"), Action::spotifyPause),
    };
    settings.mappings[5].fadeTenths = 30;
    settings.mappings[6].fadeTenths = 50;
    settings.mappings[4].setEnabled(false);

    LocalAction lights;
    lights.setName(QStringLiteral("House lights to 40 %"));
    lights.setAddress(QStringLiteral("/scripts/house-lights"));
    lights.setLanguage(LocalAction::Language::shell);
    lights.setSource(QStringLiteral("#!/bin/sh\necho 'house 40' | nc -q1 lights.local 7000\n"));
    lights.setEnabled(true);
    LocalAction backup;
    backup.setName(QStringLiteral("Back up the show folder"));
    backup.setAddress(QStringLiteral("/scripts/backup"));
    backup.setLanguage(LocalAction::Language::shell);
    backup.setSource(QStringLiteral("rsync -a \"$HOME/Show/\" /media/backup/Show/\n"));
    settings.setLocalActions({lights, backup});

    VisualAction website(QStringLiteral("Open the welcome page"), QStringLiteral("/web/welcome"), QString(),
                         VisualAction::Web{QUrl(QStringLiteral("https://example.org/welcome"))});
    VisualAction runOfShow(QStringLiteral("Open the run of show"), QStringLiteral("/files/run-of-show"), QString(),
                           VisualAction::File{QUrl::fromLocalFile(QStringLiteral("/home/show/Run of Show.pdf"))});
    VisualAction blackout(QStringLiteral("Blackout in the media player"), QStringLiteral("/media/blackout"),
                          QStringLiteral("org.videolan.VLC"),
                          VisualAction::Keyboard{RecordedShortcut{11, 0x100000, QStringLiteral("⌘B")}});
    VisualAction fullscreen(QStringLiteral("Media player fullscreen"), QStringLiteral("/media/fullscreen"),
                            QStringLiteral("org.videolan.VLC"),
                            VisualAction::Menu{{QStringLiteral("Video"), QStringLiteral("Fullscreen")}});
    settings.setVisualActions({website, runOfShow, blackout, fullscreen});

    SequenceMapping walkIn;
    walkIn.name = QStringLiteral("Walk-in");
    walkIn.address = QStringLiteral("/show/walk-in");
    walkIn.steps = {SequenceStep(Mapping(QStringLiteral("/show/walk-in/music"), Action::spotifyPlay)),
                    SequenceStep(SequenceStep::Wait{QUuid::createUuid(), 50}),
                    SequenceStep(Mapping(QStringLiteral("/show/walk-in/start"), Action::keynoteStart))};
    settings.setSequences({walkIn});

    ApplicationWorkspace workspace;
    workspace.include(QStringLiteral("org.videolan.VLC"), QStringLiteral("VLC media player"));
    workspace.include(QStringLiteral("com.spotify.client"), QStringLiteral("Spotify"));
    workspace.toggleFavorite(QStringLiteral("org.videolan.VLC"), QStringLiteral("VLC media player"));
    settings.setWorkspace(workspace);
    return settings;
}
