#pragma once

#include "Pages/Activity/State/ActivitySeverity.hpp"

#include "Engine/CueActivity.hpp"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class VarnelModel;

// The Activity page's view state (mode, level, search, selection) and everything it derives from the model's cue
// records and log, which it takes as plain lists so each redraw filters them once.
class ActivityPageState {
public:
    // The split view needs this width; below it the details go under the list.
    static constexpr int splitMinimumWidth = 670;
    static constexpr int listMinimumWidth = 440;
    static constexpr int detailsMinimumWidth = 225;
    static constexpr int detailsIdealWidth = 300;
    static constexpr int stackedDetailsMaximumHeight = 170;

    // What passes the filters, in the model's order (newest first).
    struct Shown {
        QList<CueActivity> cues;
        QList<LogEntry> rows;

        bool isEmpty() const { return cues.isEmpty() && rows.isEmpty(); }
    };

    const QString& query() const { return m_query; }
    // Used exactly as typed: a query of blanks is searched for.
    void setQuery(const QString& query) { m_query = query; }
    const std::optional<ActivitySeverity>& severity() const { return m_severity; }
    // None means all levels.
    void setSeverity(std::optional<ActivitySeverity> severity) { m_severity = severity; }
    bool diagnostics() const { return m_diagnostics; }
    // A change of mode clears the selection.
    void setDiagnostics(bool diagnostics);
    const std::optional<QUuid>& selected() const { return m_selected; }
    void setSelected(std::optional<QUuid> id) { m_selected = id; }
    // Back to the view state of a fresh page: Operations, all levels, no search, nothing selected.
    void reset();

    // Cues (none in Diagnostics): the level of their status and the search ignoring case and diacritics. Log lines:
    // Operations drops diagnostic, cue-linked and cue-traffic lines; then the level and a caseless search.
    Shown shown(const QList<LogEntry>& log, const QList<CueActivity>& cues) const;
    // Each half alone, for a change of one record list.
    QList<CueActivity> shownCues(const QList<CueActivity>& cues) const;
    QList<LogEntry> shownRows(const QList<LogEntry>& log) const;

    // The selection looked up in what is shown: an entry the filters hide has no details.
    std::optional<CueActivity> selectedCue(const Shown& shown) const;
    std::optional<LogEntry> selectedLogLine(const Shown& shown) const;
    bool hasDetails(const Shown& shown) const { return selectedCue(shown) || selectedLogLine(shown); }

    // "OSC Commands" when cues are shown; none otherwise.
    std::optional<QString> cueSectionTitle(const Shown& shown) const;
    // "Diagnostic Log" or "System and Local Tests" when lines are shown; none otherwise.
    std::optional<QString> logSectionTitle(const Shown& shown) const;
    // Shown over an empty list: "No matching activity" while the model holds anything, else "No activity yet".
    std::optional<QString> emptyText(const Shown& shown, const QList<LogEntry>& log,
                                     const QList<CueActivity>& cues) const;

    // The header line, then one line per shown entry, oldest first, each with its UTC time; no final line feed.
    QString exportText(const Shown& shown) const;
    QString exportHeader() const;
    static bool canCopy(const Shown& shown) { return !shown.isEmpty(); }
    static bool canClear(const QList<LogEntry>& log, const QList<CueActivity>& cues) {
        return !log.isEmpty() || !cues.isEmpty();
    }
    // Empties the log, then the cue records. Neither the filters nor the selection change.
    static void clearLog(VarnelModel& model);

    static bool usesSplit(int availableWidth) { return availableWidth >= splitMinimumWidth; }

private:
    QString m_query;
    std::optional<ActivitySeverity> m_severity;
    bool m_diagnostics = false;
    std::optional<QUuid> m_selected;

    // What the rules say of a line and a cue's search form, kept between redraws: a line's text never changes, and
    // a cue's form is redone when its searchable text does. Only the records of the last redraw are kept.
    struct LineFacts {
        ActivitySeverity level;
        bool operationsHides;
    };
    struct CueForm {
        QString searchable;
        QString folded;
    };
    const LineFacts& facts(const LogEntry& entry, QHash<QUuid, LineFacts>& next) const;
    const QString& folded(const CueActivity& cue, QHash<QUuid, CueForm>& next) const;
    mutable QHash<QUuid, LineFacts> m_lineFacts;
    mutable QHash<QUuid, CueForm> m_cueForms;
};
