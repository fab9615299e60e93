#include "Shell/State/VarnelChangelog.hpp"

#include "Runtime/QueueNames.hpp"
#include "Runtime/SerialQueue.hpp"
#include "VarnelCore/Text.hpp"

#include <QFile>

namespace VarnelChangelog {

namespace {

// Every character a reader takes for the end of a line, each by itself.
bool isNewline(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029':
        return true;
    default:
        return false;
    }
}

QString read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadableText;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError || !Text::isValidUtf8(bytes.constData(), bytes.size()))
        return unreadableText;
    return QString::fromUtf8(bytes);
}

} // namespace

QList<Line> lines(const QString& content) {
    QList<Line> shown;
    qsizetype start = 0;
    for (qsizetype index = 0; index <= content.size(); ++index) {
        if (index < content.size() && !isNewline(content[index]))
            continue;
        const QString line = content.mid(start, index - start);
        start = index + 1;
        if (line.startsWith(QLatin1String("## ")))
            shown.append({Line::Style::sectionTitle, line.mid(3)});
        else if (line.startsWith(QLatin1String("### ")))
            shown.append({Line::Style::heading, line.mid(4)});
        else if (line.startsWith(QLatin1String("- ")))
            shown.append({Line::Style::bullet, line.mid(2)});
        else if (!line.isEmpty() && !line.startsWith(QLatin1String("# ")))
            shown.append({Line::Style::body, line});
    }
    return shown;
}

QCoro::Task<QString> load(QString path) {
    if (!QFile::exists(path))
        co_return missingText;
    const auto work = [path] { return read(path); };
    co_return co_await SerialQueue::named(QueueNames::changelog, SerialQueue::Priority::background).run(work);
}

} // namespace VarnelChangelog
