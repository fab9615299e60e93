#include "Pages/Activity/State/ActivityRowText.hpp"

#include "Handoff/TransitionTiming.hpp"

#include <QRegularExpression>

namespace ActivityRowText {

QString shortTime(const QDateTime& time, const QLocale& locale) {
    return locale.toString(time.toLocalTime().time(), QLocale::ShortFormat);
}

QString clockTime(const QDateTime& time, const QLocale& locale) {
    // The locale's short pattern with seconds after its minutes, so the order and day period stay the locale's.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1Char('s'))) {
        static const QRegularExpression minutes(QStringLiteral("mm?"));
        const auto match = minutes.match(format);
        if (match.hasMatch())
            format.insert(match.capturedEnd(), QStringLiteral(":ss"));
    }
    return locale.toString(time.toLocalTime().time(), format);
}

QString duration(CueActivity::Duration duration) {
    return TransitionTiming::milliseconds(duration) + QStringLiteral(" ms");
}

} // namespace ActivityRowText
