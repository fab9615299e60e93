#include "Pages/Composer/State/ScriptSourceEdit.hpp"

#include "ViewKit/State/ScriptText.hpp"

#include <QList>

#include <algorithm>

namespace ScriptSourceEdit {

namespace {

// Glyphs the usual monospaced fonts have (the control pictures block is missing from DejaVu).
constexpr char16_t returnStandIn = u'\u23CE';
constexpr char16_t noBreakStandIn = u'\u237D';
constexpr char16_t controlStandIn = u'\u2B1A';
constexpr char16_t markStandIn = u'\u25CC';

// Calls `visit(index, length, character)` for each character of `text`; a lone surrogate is a character of its own.
template <typename Visit> void forEachCharacter(const QString& text, Visit visit) {
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        visit(i, length, pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : char32_t(text.at(i).unicode()));
        i += length;
    }
}

// For each character of the view's text, where it starts in the stored text; one more entry for the end.
QList<qsizetype> storedStarts(const QString& stored) {
    QList<qsizetype> starts;
    starts.reserve(stored.size() + 1);
    forEachCharacter(stored, [&](qsizetype index, qsizetype length, char32_t character) {
        starts.append(index);
        // A character shown as itself takes as many units in the view as stored; a stand-in takes one.
        if (length == 2 && !standIn(character))
            starts.append(index + 1);
    });
    starts.append(stored.size());
    return starts;
}

} // namespace

std::optional<QChar> standIn(char32_t character) {
    if (character == U'\n' || character == U'\t' || !ScriptText::markerName(character))
        return std::nullopt;
    if (character == U'\r')
        return QChar(returnStandIn);
    if (character < 0x20 || (character >= 0x7F && character < 0xA0))
        return QChar(controlStandIn);
    if (character == 0xA0 || character == 0x202F || character == 0x2007)
        return QChar(noBreakStandIn);
    return QChar(markStandIn);
}

bool isStandIn(QChar character) {
    const char16_t unit = character.unicode();
    return unit == returnStandIn || unit == noBreakStandIn || unit == controlStandIn || unit == markStandIn;
}

QString viewForm(const QString& stored) {
    QString view;
    view.reserve(stored.size());
    forEachCharacter(stored, [&](qsizetype index, qsizetype length, char32_t character) {
        if (const auto shown = standIn(character))
            view.append(*shown);
        else
            view.append(QStringView(stored).mid(index, length));
    });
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
