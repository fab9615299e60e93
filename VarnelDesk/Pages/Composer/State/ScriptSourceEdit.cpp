#include "Pages/Composer/State/ScriptSourceEdit.hpp"

#include <QList>

#include <algorithm>

namespace ScriptSourceEdit {

namespace {

// The characters QTextCursor::insertText turns into a block break (U+FDD0 and U+FDD1 are its frame marks).
bool breaksABlock(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// For each character of the view's text, where it starts in the stored text; one more entry for the end.
QList<qsizetype> storedStarts(const QString& stored) {
    QList<qsizetype> starts;
    starts.reserve(stored.size() + 1);
    for (qsizetype i = 0; i < stored.size(); ++i) {
        starts.append(i);
        if (stored.at(i) == u'\r' && i + 1 < stored.size() && stored.at(i + 1) == u'\n')
            ++i; // one break in the view
    }
    starts.append(stored.size());
    return starts;
}

} // namespace

QString viewForm(const QString& stored) {
    QString view;
    view.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        if (c == u'\r' && i + 1 < stored.size() && stored.at(i + 1) == u'\n')
            continue; // the LF that follows is the break
        view.append(breaksABlock(c) ? QChar(u'\n') : c);
    }
    return view;
}

QString apply(const QString& stored, qsizetype position, qsizetype removed, const QString& inserted) {
    const QString before = viewForm(stored);
    position = std::clamp<qsizetype>(position, 0, before.size());
    removed = std::clamp<qsizetype>(removed, 0, before.size() - position);
    // Qt may report more than what changed; what stayed the same at either end keeps its stored characters.
    const QStringView old = QStringView(before).mid(position, removed);
    qsizetype head = 0;
    while (head < old.size() && head < inserted.size() && old[head] == inserted[head])
        ++head;
    qsizetype tail = 0;
    while (tail < old.size() - head && tail < inserted.size() - head &&
           old[old.size() - 1 - tail] == inserted[inserted.size() - 1 - tail])
        ++tail;
    const auto starts = storedStarts(stored);
    const qsizetype from = starts.at(position + head);
    const qsizetype to = starts.at(position + removed - tail);
    return stored.left(from) + inserted.mid(head, inserted.size() - head - tail) + stored.mid(to);
}

} // namespace ScriptSourceEdit
