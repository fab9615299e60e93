#pragma once

#include "Engine/CueActivity.hpp"

#include <QString>

#include <array>
#include <optional>

// The level of a log line or a cue. The log keeps no level of its own: it comes from keywords in the lowered text, so
// the cue engine's wording decides what each line shows.
enum class ActivitySeverity { success, warning, error, info };

// The order of the Level picker.
inline constexpr std::array allActivitySeverities{ActivitySeverity::success, ActivitySeverity::warning,
                                                  ActivitySeverity::error, ActivitySeverity::info};

// What a level's icon is drawn in; the widgets resolve it against the current palette.
enum class ActivityTone { success, warning, error, secondaryLabel };

// "Success", "Warning", "Error", "Information": the level's display text everywhere, the export included.
QString rawValue(ActivitySeverity severity);

namespace ActivitySeverities {

// Exactly one of the four titles, case-sensitively; none for any other text.
std::optional<ActivitySeverity> fromRawValue(const QString& title);

// Diagnostic lines first (info), then error keywords, then warnings, then successes; info otherwise.
ActivitySeverity classify(const QString& text);
// A line that helps only to diagnose the display handoff and window behaviour.
bool isDiagnostic(const QString& text);
// A line reporting the traffic of one OSC cue, which the cue list shows instead.
bool isOSCActivity(const QString& text);

// The level of a cue's or a sequence step's status; a detail text never changes it.
ActivitySeverity of(CueActivity::Status status);

// The level's symbol by freedesktop icon name: a check, a warning triangle, an error cross, an information mark.
QString symbolName(ActivitySeverity severity);
ActivityTone tone(ActivitySeverity severity);

} // namespace ActivitySeverities
