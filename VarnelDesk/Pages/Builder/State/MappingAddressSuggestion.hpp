#pragma once

#include "VarnelCore/Mappings.hpp"

#include <QString>

#include <optional>

// The OSC address proposed for a new mapping, step or script: "/keynote/next" for a built-in command, or
// "/<application>/<action>" made of address-safe words. The proposal may be taken; callers make it unique through
// the model's suggestedAddress().
namespace MappingAddressSuggestion {

inline constexpr qsizetype segmentLimit = 58;

// A built-in action with an example address answers that address and nothing else is looked at. Otherwise the
// application (Spotify's and Keynote's identifiers name them) and the action each become one segment.
QString base(const std::optional<QString>& app, const QString& action, std::optional<Action> builtIn,
             const std::optional<QString>& bundleID);

// One address segment: diacritics folded, lower case, runs of ASCII letters and digits joined with "-", at most
// 58 characters; the fallback when nothing is left.
QString slug(const QString& text, const QString& fallback);

} // namespace MappingAddressSuggestion

// Whether the user has typed the mapping's address; once true, fresh suggestions leave it alone.
struct MappingAddressDraft {
    bool manuallyEdited = false;
};
