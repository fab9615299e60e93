#pragma once

#include "VarnelCore/Mappings.hpp"

#include "Handoff/DisplayHandoffTypes.hpp"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// One presenter as the cue engine and the handoff drive it. A fresh driver is built for every Keynote job.
struct PresentationDriver {
    using Run = std::function<QCoro::Task<std::optional<QString>>(PresenterRequest)>;

    QString bundleIdentifier;
    std::function<bool()> isRunning;
    std::function<QCoro::Task<DisplayHandoff::Playback>()> playback;
    // When the last playback answer was unknown because the presenter could not be asked at all: its sentence
    // saying why (the one its other requests give). Empty otherwise, and when the driver cannot tell.
    std::function<QString()> playbackFailure;
    std::function<void(LogFunction log)> prepareStart;
    // Both answer an error text, none on success.
    std::function<QCoro::Task<std::optional<QString>>()> start;
    std::function<QCoro::Task<std::optional<QString>>()> stop;

    // The Keynote driver: every request of it, the probes included, runs through `run`. Whether it runs is the
    // presenter's word (`isRunning`): a desktop whose windows do not name Impress (GNOME) would take it for gone.
    static PresentationDriver keynote(PresenterRequest start, bool checkingActivePlayback, Run run,
                                      std::function<bool()> isRunning);
};

// The presenter: Impress, as the presentation actions drive it.
inline const QString keynoteBundleIdentifier = presenterApplicationID;
