// Writes CHANGELOG.md as the Debian changelog of a native package, one entry per release, newest first:
// debian-changelog <CHANGELOG.md> <package> <maintainer> <output>.
#include "Shell/State/VarnelChangelog.hpp"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

namespace {

// Debian's tools read changelog lines of at most 80 columns.
constexpr qsizetype lineWidth = 78;

QString wrapped(const QString& text, const QString& first, const QString& rest) {
    QString out = first;
    qsizetype column = first.size();
    bool lineStarted = false;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (lineStarted && column + 1 + word.size() > lineWidth) {
            out += u'\n' + rest;
            column = rest.size();
            lineStarted = false;
        }
        if (lineStarted) {
            out += u' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStarted = true;
    }
    return out + u'\n';
}

QString trailer(const QString& maintainer, const QDate& date) {
    // RFC 2822 in English whatever the locale; a release names its day, not its time.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QStringLiteral("\n -- %1  %2, %3 %4 %5 00:00:00 +0000\n")
        .arg(maintainer, QLatin1String(days[date.dayOfWeek() - 1]))
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.year());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: debian-changelog <CHANGELOG.md> <package> <maintainer> <output>\n", stderr);
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "debian-changelog: could not read %s.\n", argv[1]);
        return 1;
    }
    const QString package = QString::fromLocal8Bit(argv[2]);
    const QString maintainer = QString::fromUtf8(argv[3]);
    static const QRegularExpression release(QStringLiteral("^(\\S+) \\((\\d{4}-\\d{2}-\\d{2})\\)$"));

    QString out;
    QDate date;
    for (const auto& line : VarnelChangelog::lines(QString::fromUtf8(source.readAll()))) {
        using Style = VarnelChangelog::Line::Style;
        switch (line.style) {
        case Style::sectionTitle: {
            const auto match = release.match(line.text);
            if (!match.hasMatch()) {
                std::fprintf(stderr, "debian-changelog: \"%s\" names no version and date.\n", qPrintable(line.text));
                return 1;
            }
            if (date.isValid())
                out += trailer(maintainer, date) + u'\n';
            date = QDate::fromString(match.captured(2), Qt::ISODate);
            out += QStringLiteral("%1 (%2) unstable; urgency=medium\n\n").arg(package, match.captured(1));
            break;
        }
        case Style::heading:
            out += wrapped(line.text + u':', QStringLiteral("  * "), QStringLiteral("    "));
            break;
        case Style::bullet:
            out += wrapped(line.text, QStringLiteral("    - "), QStringLiteral("      "));
            break;
        case Style::body:
            out += wrapped(line.text, QStringLiteral("    "), QStringLiteral("    "));
            break;
        }
    }
    if (!date.isValid()) {
        std::fprintf(stderr, "debian-changelog: %s names no release.\n", argv[1]);
        return 1;
    }
    out += trailer(maintainer, date);

    QFile target(QString::fromLocal8Bit(argv[4]));
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(out.toUtf8()) < 0) {
        std::fprintf(stderr, "debian-changelog: could not write %s.\n", argv[4]);
        return 1;
    }
    return 0;
}
