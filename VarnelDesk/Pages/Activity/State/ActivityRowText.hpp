#pragma once

#include "Engine/CueActivity.hpp"

#include <QDateTime>
#include <QLocale>
#include <QString>

// The times and durations the activity rows and the details card show, in the user's locale.
namespace ActivityRowText {

// Hours and minutes, the locale's short time (a log row).
QString shortTime(const QDateTime& time, const QLocale& locale = QLocale());
// Hours, minutes and seconds with the locale's day-period marker where it uses one (cue rows and details).
QString clockTime(const QDateTime& time, const QLocale& locale = QLocale());
// "<milliseconds with one decimal> ms", a full stop whatever the locale.
QString duration(CueActivity::Duration duration);

// A failure that carries a tool's own words after its sentence, split at the first blank line: the sentence is
// shown, the words only on request. No blank line: all of it is the sentence.
struct Explained {
    QString sentence;
    QString toolWords;
    bool operator==(const Explained&) const = default;
};
Explained explained(const QString& text);

} // namespace ActivityRowText
