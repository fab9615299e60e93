/*
 * Filters the log and the cues by mode, level and search, and derives the section titles, the
 * empty text and the export from what passes. A caller takes a Shown from shown(), or its two
 * halves, and passes it to the other methods, so that they all speak of the same filtering.
 * Filtering a list also fills a new cache of what was worked out per record, reusing the previous
 * one, which it then replaces. These caches change inside const methods, so one object must not
 * filter on two threads at once.
 */
#include "Pages/Activity/State/ActivityPageState.hpp"

#include "Engine/VarnelModel.hpp"

#include "VarnelCore/Text.hpp"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

// The selection is one identifier for both lists: it is looked up in each, and the list without
// that record gives none.
template <class Record>
std::optional<Record> findSelected(const QList<Record>& records, const std::optional<QUuid>& id) {
    if (!id)
        return std::nullopt;
    const auto found =
        std::find_if(records.begin(), records.end(), [&id](const Record& record) { return record.id == *id; });
    if (found == records.end())
        return std::nullopt;
    return *found;
}

} // namespace

// The caches stay, since they depend on the records and not on the view state.
void ActivityPageState::reset() {
    m_query.clear();
    m_severity.reset();
    m_diagnostics = false;
    m_selected.reset();
}

void ActivityPageState::setDiagnostics(bool diagnostics) {
    // Setting the mode that is already on must not cost the user the selection.
    if (diagnostics == m_diagnostics)
        return;
    m_diagnostics = diagnostics;
    m_selected.reset();
}

// Carries a line's facts into `next`, classifying the text only when the previous pass did not
// have the line. The reference points into `next` and holds until the next insertion there, so use
// it before asking for another line.
const ActivityPageState::LineFacts& ActivityPageState::facts(const LogEntry& entry,
                                                             QHash<QUuid, LineFacts>& next) const {
    auto found = m_lineFacts.constFind(entry.id);
    if (found == m_lineFacts.constEnd()) {
        const bool hides = entry.cueID || ActivitySeverities::isDiagnostic(entry.text) ||
                           ActivitySeverities::isOSCActivity(entry.text);
        return *next.insert(entry.id, {ActivitySeverities::classify(entry.text), hides});
    }
    return *next.insert(entry.id, *found);
}

// The searchable text is put together on each call, even on a hit, because it is what shows
// whether the stored form still fits. What a hit saves is the call to Text::searchForm. The
// reference holds until the next insertion into `next`.
const QString& ActivityPageState::folded(const CueActivity& cue, QHash<QUuid, CueForm>& next) const {
    QString searchable = cue.searchable();
    auto found = m_cueForms.constFind(cue.id);
    if (found != m_cueForms.constEnd() && found->searchable == searchable)
        return next.insert(cue.id, *found)->folded;
    QString form = Text::searchForm(searchable);
    return next.insert(cue.id, {std::move(searchable), std::move(form)})->folded;
}

ActivityPageState::Shown ActivityPageState::shown(const QList<LogEntry>& log, const QList<CueActivity>& cues) const {
    return {shownCues(cues), shownRows(log)};
}

QList<CueActivity> ActivityPageState::shownCues(const QList<CueActivity>& cues) const {
    QList<CueActivity> shown;
    if (m_diagnostics)
        return shown;
    QHash<QUuid, CueForm> forms;
    forms.reserve(cues.size());
    // Folded once for the whole list, by the same function as the cues' text, so both sides of the
    // comparison have the same form.
    const QString query = m_query.isEmpty() ? QString() : Text::searchForm(m_query);
    for (const auto& cue : cues) {
        // The level goes first, so a cue it drops is not folded. That cue is missing from `forms`
        // as well and is folded afresh once the level lets it through.
        if (m_severity && ActivitySeverities::of(cue.status) != *m_severity)
            continue;
        if (!m_query.isEmpty() && !folded(cue, forms).contains(query))
            continue;
        shown.append(cue);
    }
    // Without a search nothing was folded and `forms` is empty; the forms of the last search are
    // kept instead of being replaced by nothing.
    if (!m_query.isEmpty())
        m_cueForms = std::move(forms);
    return shown;
}

QList<LogEntry> ActivityPageState::shownRows(const QList<LogEntry>& log) const {
    QList<LogEntry> shown;
    QHash<QUuid, LineFacts> lines;
    lines.reserve(log.size());
    for (const auto& entry : log) {
        // Fetched before the filters are tried, so hidden lines reach the new cache too and need
        // no second classification when a filter is lifted.
        const LineFacts& line = facts(entry, lines);
        if (!m_diagnostics && line.operationsHides)
            continue;
        if (m_severity && line.level != *m_severity)
            continue;
        // Compared without case but with accents, unlike the cues: "REGIE" finds "regie" and not
        // "régie".
        if (!m_query.isEmpty() && !entry.text.contains(m_query, Qt::CaseInsensitive))
            continue;
        shown.append(entry);
    }
    m_lineFacts = std::move(lines);
    return shown;
}

std::optional<CueActivity> ActivityPageState::selectedCue(const Shown& shown) const {
    return findSelected(shown.cues, m_selected);
}

std::optional<LogEntry> ActivityPageState::selectedLogLine(const Shown& shown) const {
    return findSelected(shown.rows, m_selected);
}

std::optional<QString> ActivityPageState::cueSectionTitle(const Shown& shown) const {
    if (m_diagnostics || shown.cues.isEmpty())
        return std::nullopt;
    return QStringLiteral("OSC Commands");
}

std::optional<QString> ActivityPageState::logSectionTitle(const Shown& shown) const {
    if (shown.rows.isEmpty())
        return std::nullopt;
    return m_diagnostics ? QStringLiteral("Diagnostic Log") : QStringLiteral("System and Local Tests");
}

std::optional<QString> ActivityPageState::emptyText(const Shown& shown, const QList<LogEntry>& log,
                                                    const QList<CueActivity>& cues) const {
    if (!shown.isEmpty())
        return std::nullopt;
    return canClear(log, cues) ? QStringLiteral("No matching activity") : QStringLiteral("No activity yet");
}

// After reset() this gives "Operations · Level: All · Search: All".
QString ActivityPageState::exportHeader() const {
    return (m_diagnostics ? QStringLiteral("Diagnostics") : QStringLiteral("Operations")) + separator +
           QStringLiteral("Level: ") + (m_severity ? rawValue(*m_severity) : QStringLiteral("All")) + separator +
           QStringLiteral("Search: ") + (m_query.isEmpty() ? QStringLiteral("All") : m_query);
}

QString ActivityPageState::exportText(const Shown& shown) const {
    struct Entry {
        QDateTime time;
        QString text;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(shown.rows.size() + shown.cues.size()));
    for (const auto& row : shown.rows) {
        entries.push_back({row.time, QLatin1Char('[') + rawValue(ActivitySeverities::classify(row.text)) +
                                         QStringLiteral("] ") + row.text});
    }
    // The brackets hold the status's own text, not the level that status maps to, so an exported
    // cue says more than its icon does.
    for (const auto& cue : shown.cues)
        entries.push_back(
            {cue.time, QLatin1Char('[') + rawValue(cue.status) + QStringLiteral("] ") + cue.searchable()});
    // Equal times keep their order: log lines before cues, each newest first as the model holds them.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });

    // With nothing shown the export is this header alone.
    QStringList lines{exportHeader()};
    for (const auto& entry : entries)
        lines.append(entry.time.toUTC().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + entry.text);
    return lines.join(QLatin1Char('\n'));
}

void ActivityPageState::clearLog(VarnelModel& model) {
    model.clearLog();
    model.clearCues();
}
