/*
 * Gives log lines and cues a level, and gives a level its text, icon name and tone. A line's level
 * is read from its wording: the text is lowered and tried against groups of phrases in a fixed
 * order, and the first group that matches decides. A cue's level is mapped from its status without
 * looking at any text. Changing a phrase here, or the wording of a logged message, can therefore
 * change a line's level and whether the Operations mode lists it.
 */
#include "Pages/Activity/State/ActivitySeverity.hpp"

#include <QStringView>

#include <algorithm>
#include <initializer_list>

namespace {

// Only the text is lowered, so a capital letter in a keyword would keep it from matching.
bool containsAny(const QString& lowered, std::initializer_list<QStringView> keywords) {
    return std::any_of(keywords.begin(), keywords.end(),
                       [&lowered](QStringView keyword) { return lowered.contains(keyword); });
}

bool startsWithAny(const QString& lowered, std::initializer_list<QStringView> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&lowered](QStringView prefix) { return lowered.startsWith(prefix); });
}

// Every rule tests the whole text lowered, keywords as written, with no trimming.
bool isDiagnosticLowered(const QString& lowered) {
    // The activation rule needs both words, in either order, and a blank after "activation": a
    // line that ends in "foreground activation" is not caught by it.
    return containsAny(lowered, {u"transition timing", u"stop discovery", u"start discovery", u" \u00B7 accepted="}) ||
           (lowered.contains(u"activation ") && lowered.contains(u"foreground")) ||
           startsWithAny(lowered, {u"window lifecycle \u00B7", u"saved ", u"zedi-first"});
}

} // namespace

QString rawValue(ActivitySeverity severity) {
    // There is no default label, so a compiler can point out an enumerator that has no case.
    switch (severity) {
    case ActivitySeverity::success:
        return QStringLiteral("Success");
    case ActivitySeverity::warning:
        return QStringLiteral("Warning");
    case ActivitySeverity::error:
        return QStringLiteral("Error");
    case ActivitySeverity::info:
        break;
    }
    return QStringLiteral("Information");
}

namespace ActivitySeverities {

// Compares with rawValue itself, so a changed title is recognised here without a second table.
std::optional<ActivitySeverity> fromRawValue(const QString& title) {
    for (const auto severity : allActivitySeverities) {
        if (rawValue(severity) == title)
            return severity;
    }
    return std::nullopt;
}

bool isDiagnostic(const QString& text) {
    return isDiagnosticLowered(text.toLower());
}

ActivitySeverity classify(const QString& text) {
    const QString lowered = text.toLower();
    // Goes before the error words: "Saved mapping failed" begins with "saved ", so it is
    // information in spite of " failed".
    if (isDiagnosticLowered(lowered))
        return ActivitySeverity::info;
    // "could not bind" has to be tried before the warnings' shorter "could not", which would
    // otherwise claim it. The blank in " failed" asks for a word before it.
    if (containsAny(lowered,
                    {u" failed", u"denied", u"timed out", u"address already in use", u"could not bind", u"malformed"}))
        return ActivitySeverity::error;
    if (containsAny(lowered, {u"skipped", u"unavailable", u"did not", u"could not", u"no mapping", u"dropped",
                              u"permission is required", u"accessibility permission", u"not confirmed", u"disabled",
                              u"awaiting approval"}) ||
        lowered.startsWith(u"unknown osc address"))
        return ActivitySeverity::warning;
    // Tried last, so "Completed test, one step skipped" is a warning and not a success.
    if (startsWithAny(lowered, {u"completed ", u"returned to ", u"listening on "}) ||
        lowered.contains(u"window is visible"))
        return ActivitySeverity::success;
    return ActivitySeverity::info;
}

// The slash tells a cue from other work: "Completed /scene/2" counts as cue traffic, "Completed
// local test" does not. This is independent of the level, so a warning such as an unknown OSC
// address is cue traffic as well.
bool isOSCActivity(const QString& text) {
    const QString lowered = text.toLower();
    return startsWithAny(lowered, {u"running /", u"completed /", u"/", u"unknown osc address", u"mapping disabled",
                                   u"mapping awaiting approval"}) ||
           lowered.contains(u"unmapped osc");
}

ActivitySeverity of(CueActivity::Status status) {
    switch (status) {
    case CueActivity::Status::received:
    case CueActivity::Status::running:
        return ActivitySeverity::info;
    case CueActivity::Status::completed:
        return ActivitySeverity::success;
    case CueActivity::Status::failed:
        return ActivitySeverity::error;
    // Named one by one although they share the return below, so that a compiler can report a
    // status nobody has placed.
    case CueActivity::Status::incomplete:
    case CueActivity::Status::disabled:
    case CueActivity::Status::approval:
    case CueActivity::Status::unknown:
    case CueActivity::Status::skipped:
    case CueActivity::Status::cancelled:
    case CueActivity::Status::blocked:
        break;
    }
    return ActivitySeverity::warning;
}

QString symbolName(ActivitySeverity severity) {
    switch (severity) {
    case ActivitySeverity::success:
        return QStringLiteral("emblem-ok");
    case ActivitySeverity::warning:
        return QStringLiteral("dialog-warning");
    case ActivitySeverity::error:
        return QStringLiteral("dialog-error");
    case ActivitySeverity::info:
        break;
    }
    return QStringLiteral("dialog-information");
}

ActivityTone tone(ActivitySeverity severity) {
    switch (severity) {
    case ActivitySeverity::success:
        return ActivityTone::success;
    case ActivitySeverity::warning:
        return ActivityTone::warning;
    case ActivitySeverity::error:
        return ActivityTone::error;
    case ActivitySeverity::info:
        break;
    }
    return ActivityTone::secondaryLabel;
}

} // namespace ActivitySeverities
