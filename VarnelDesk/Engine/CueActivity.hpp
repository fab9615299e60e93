#pragma once

#include "Platform/Clock.hpp"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <chrono>
#include <optional>

// The record of one received or tested cue, and of its sequence steps.
struct CueActivity {
    // The raw values are also the labels shown to the user.
    enum class Status {
        received,
        running,
        completed,
        failed,
        incomplete,
        disabled,
        approval,
        unknown,
        skipped,
        cancelled,
        blocked
    };

    struct StepResult {
        QUuid id; // the sequence step's identity
        QString title;
        Status status = Status::received;
        std::optional<QString> detail;

        bool operator==(const StepResult&) const = default;
    };

    // An instant of the platform's continuous clock.
    using Instant = ::Instant;
    using Duration = std::chrono::nanoseconds;

    QUuid id;
    QDateTime time;
    QString address;
    std::optional<QString> name;
    Status status = Status::received;
    std::optional<QString> detail;
    std::optional<Instant> started;
    std::optional<Duration> duration;
    QList<StepResult> steps;

    // Name, address, status label and detail (the absent ones left out), then one space and the step titles.
    QString searchable() const;

    bool operator==(const CueActivity&) const = default;
};

inline constexpr std::array allCueStatuses{
    CueActivity::Status::received,  CueActivity::Status::running,    CueActivity::Status::completed,
    CueActivity::Status::failed,    CueActivity::Status::incomplete, CueActivity::Status::disabled,
    CueActivity::Status::approval,  CueActivity::Status::unknown,    CueActivity::Status::skipped,
    CueActivity::Status::cancelled, CueActivity::Status::blocked};

// "Received", "Running", ..., "Approval required", "Unknown address", ...
QString rawValue(CueActivity::Status status);
std::optional<CueActivity::Status> cueStatusFromRawValue(const QString& text);

// One log line.
struct LogEntry {
    QUuid id;
    QDateTime time;
    QString text;
    std::optional<QUuid> cueID;

    bool operator==(const LogEntry&) const = default;
};

// The caps of the in-memory activity: newest first, the oldest dropped.
namespace CueActivityLimits {
inline constexpr qsizetype logLines = 200;
inline constexpr qsizetype cues = 200;
inline constexpr qsizetype textCharacters = 1200;
} // namespace CueActivityLimits

// The list operations behind the model's record(), receiveCue() and updateCue(); the caller supplies the clocks'
// readings so the lists stay plain values.
namespace CueActivityList {

// Adds a line at the front, cut to 1,200 characters, dropping the oldest line of a full log.
void record(QList<LogEntry>& log, const QString& text, std::optional<QUuid> cueID, const QDateTime& now);

// Opens a record in status `received` at the front, dropping the oldest of 200; returns its id.
QUuid receive(QList<CueActivity>& cues, const QString& address, std::optional<QString> name, const QDateTime& now);

// Moves the cue with that id, if still held, to the status; the detail is cut to 1,200 characters, none clears it.
// `running` restarts the clock; any other status stamps the duration of a cue that ran. False when nothing changed.
bool update(QList<CueActivity>& cues, std::optional<QUuid> id, CueActivity::Status status,
            const std::optional<QString>& detail, CueActivity::Instant now);

} // namespace CueActivityList
