/*
 * Keeps the history of cues and log lines as plain lists, newest first and capped in length. A cue
 * enters through receive(), whose returned id is the handle that update() later uses to change its
 * status, detail and timing. Nothing here reads a clock; the caller passes the times in.
 */
#include "Engine/CueActivity.hpp"

#include <QStringList>

QString rawValue(CueActivity::Status status) {
    using Status = CueActivity::Status;
    switch (status) {
    case Status::received:
        return QStringLiteral("Received");
    case Status::running:
        return QStringLiteral("Running");
    case Status::completed:
        return QStringLiteral("Completed");
    case Status::failed:
        return QStringLiteral("Failed");
    case Status::incomplete:
        return QStringLiteral("Incomplete");
    case Status::disabled:
        return QStringLiteral("Disabled");
    case Status::approval:
        return QStringLiteral("Approval required");
    case Status::unknown:
        return QStringLiteral("Unknown address");
    case Status::skipped:
        return QStringLiteral("Skipped");
    case Status::cancelled:
        return QStringLiteral("Cancelled");
    case Status::blocked:
        return QStringLiteral("Blocked");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::optional<CueActivity::Status> cueStatusFromRawValue(const QString& text) {
    // Inverts rawValue() by trying each listed status, so a status missing from allCueStatuses
    // could be written but not read back. The match is exact: "running" finds nothing.
    for (const auto status : allCueStatuses)
        if (rawValue(status) == text)
            return status;
    return std::nullopt;
}

QString CueActivity::searchable() const {
    QStringList parts;
    if (name)
        parts.append(*name);
    parts.append(address);
    parts.append(rawValue(status));
    if (detail)
        parts.append(*detail);
    QStringList titles;
    titles.reserve(steps.size());
    for (const auto& step : steps)
        titles.append(step.title);
    // The separating space is added even without steps, so an unnamed running cue at "/go" gives
    // "/go Running " with a trailing space.
    return parts.join(QLatin1Char(' ')) + QLatin1Char(' ') + titles.join(QLatin1Char(' '));
}

#include "VarnelCore/Text.hpp"

namespace CueActivityList {

void record(QList<LogEntry>& log, const QString& text, std::optional<QUuid> cueID, const QDateTime& now) {
    // Makes room first: a full log of 200 shrinks to 199, and the new line brings it back to 200.
    if (log.size() >= CueActivityLimits::logLines)
        log.resize(CueActivityLimits::logLines - 1);
    log.prepend(
        LogEntry{QUuid::createUuid(), now, Text::prefixCharacters(text, CueActivityLimits::textCharacters), cueID});
}

QUuid receive(QList<CueActivity>& cues, const QString& address, std::optional<QString> name, const QDateTime& now) {
    CueActivity cue;
    cue.id = QUuid::createUuid();
    cue.time = now;
    cue.address = address;
    cue.name = std::move(name);
    if (cues.size() >= CueActivityLimits::cues)
        cues.resize(CueActivityLimits::cues - 1);
    cues.prepend(cue);
    return cue.id;
}

bool update(QList<CueActivity>& cues, std::optional<QUuid> id, CueActivity::Status status,
            const std::optional<QString>& detail, CueActivity::Instant now) {
    if (!id)
        return false;
    // The cue may already have been pushed out of the capped list, so a missing id is a normal
    // outcome.
    const auto found = std::find_if(cues.begin(), cues.end(), [&](const CueActivity& cue) { return cue.id == *id; });
    if (found == cues.end())
        return false;
    found->status = status;
    found->detail =
        detail ? std::optional(Text::prefixCharacters(*detail, CueActivityLimits::textCharacters)) : std::nullopt;
    // A cue started at 10 s and completed at 12.5 s gets 2.5 s; one that fails without ever
    // running keeps no duration.
    if (status == CueActivity::Status::running)
        found->started = now;
    else if (found->started)
        found->duration = now - *found->started;
    return true;
}

} // namespace CueActivityList
