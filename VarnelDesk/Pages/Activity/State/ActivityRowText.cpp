#include "Pages/Activity/State/ActivityRowText.hpp"

#include "Handoff/TransitionTiming.hpp"

namespace ActivityRowText {

namespace {

// The pattern without its time zone field ('t' outside quoted text) and the brackets or blank that set it apart:
// "H.mm.ss t" gives "H.mm.ss", "t HH:mm:ss" gives "HH:mm:ss", "H:mm:ss (t)" gives "H:mm:ss".
QString withoutZone(const QString& pattern) {
    QString kept;
    kept.reserve(pattern.size());
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        kept += c;
    }
    kept.remove(QStringLiteral("()"));
    kept.remove(QStringLiteral("[]"));
    return kept.trimmed();
}

} // namespace

QString shortTime(const QDateTime& time, const QLocale& locale) {
    // The C locale's short pattern has seconds; a log row never shows them.
    if (locale.language() == QLocale::C)
        return locale.toString(time.toLocalTime().time(), QStringLiteral("HH:mm"));
    return locale.toString(time.toLocalTime().time(), QLocale::ShortFormat);
}

QString clockTime(const QDateTime& time, const QLocale& locale) {
    // The locale's own pattern with seconds, so its separators, order and day period stay its own.
    return locale.toString(time.toLocalTime().time(), withoutZone(locale.timeFormat(QLocale::LongFormat)));
}

QString duration(CueActivity::Duration duration) {
    return TransitionTiming::milliseconds(duration) + QStringLiteral(" ms");
}

Explained explained(const QString& text) {
    const qsizetype gap = text.indexOf(QStringLiteral("\n\n"));
    if (gap < 0)
        return {text, {}};
    return {text.left(gap), text.mid(gap + 2).trimmed()};
}

} // namespace ActivityRowText
