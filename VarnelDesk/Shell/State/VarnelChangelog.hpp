#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// The What's New window's text: the changelog shipped with the program, shown line by line as plain text. No inline
// Markdown is interpreted, so whatever a line holds is shown as it stands.
namespace VarnelChangelog {

inline const QString resourcePath = QStringLiteral(":/CHANGELOG.md");
inline const QString missingText = QStringLiteral("Changelog is included with the packaged app.");
inline const QString unreadableText = QStringLiteral("Could not load the changelog.");

struct Line {
    // A bullet's text is what follows its "- "; the view draws the bullet and hangs the text after it.
    enum class Style { sectionTitle, heading, bullet, body };
    Style style = Style::body;
    QString text;
    bool operator==(const Line&) const = default;
};

// The shown lines of `content`: "## " a section title, "### " a heading, "- " a bullet, empty and "# " lines dropped.
QList<Line> lines(const QString& content);

// Reads the changelog off the main thread; the missing or unreadable file gives its one-line text instead.
QCoro::Task<QString> load(QString path = resourcePath);

} // namespace VarnelChangelog
