#pragma once

#include "Handoff/TransitionMask.hpp"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// A log callback: each call writes one line.
using LogFunction = std::function<void(const QString&)>;

// The value types the Keynote Stop display handoff passes between its pieces.
namespace DisplayHandoff {

// What the cue engine asks of one handoff.
struct Configuration {
    // How long to keep sampling once ZEDI and its output are confirmed, before the Stop; 0 or less means none.
    int settleMilliseconds = 0;
    TransitionMaskPhase maskPhase = TransitionMaskPhase::off;
    TransitionMaskLifetime maskLifetime = TransitionMaskLifetime::ms850;

    bool operator==(const Configuration&) const = default;
};

// The outcome of one handoff run.
struct Result {
    enum class Kind {
        unavailable, // refused before anything was sent to the presenter; the caller may take its Stop-first path
        failed,      // the sentence that becomes the cue's failure detail
        completed,   // the handoff was verified
    };

    Kind kind = Kind::completed;
    QString text; // the reason when unavailable, the sentence when failed, empty when completed

    static Result unavailable(QString reason) { return {Kind::unavailable, std::move(reason)}; }
    static Result failed(QString sentence) { return {Kind::failed, std::move(sentence)}; }
    static Result completed() { return {}; }

    bool isUnavailable() const { return kind == Kind::unavailable; }
    bool isFailed() const { return kind == Kind::failed; }
    bool isCompleted() const { return kind == Kind::completed; }

    bool operator==(const Result&) const = default;
};

// A presenter's playback state.
enum class Playback { playing, stopped, unknown };

// The case name, as trace lines print it.
QString caseName(Playback playback);

// One sample of ZEDI's state.
struct Snapshot {
    bool zediForeground = false; // the verified ZEDI process is frontmost
    bool controlVisible = false; // ZEDI is frontmost and its one control window was confirmed
    bool outputVisible = false;  // the exact captured output window is visible on its display (the mask left out)

    bool operator==(const Snapshot&) const = default;
};

// The guarded operations one handoff run builds and hands to coordination and verification.
struct Operations {
    std::function<QCoro::Task<Playback>()> playback;
    std::function<bool()> mayActivate;
    std::function<void(bool afterStop)> activate;
    std::function<QCoro::Task<Snapshot>(bool includeControl)> snapshot;
    std::function<QCoro::Task<bool>()> selectOutput;
    std::function<QCoro::Task<void>()> raiseControl;
    std::function<QCoro::Task<std::optional<QString>>()> stop;
    std::function<QString()> foregroundDescription;
};

} // namespace DisplayHandoff
