#pragma once

#include "Pages/Activity/State/ActivitySeverity.hpp"

#include "Engine/CueActivity.hpp"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>

class QPainter;

// Draws the activity rows, so the event list's delegate and the row widgets look alike. Every text is drawn as
// plain text; colours are resolved from the palette at the moment of painting.
namespace ActivityRowPainter {

inline constexpr int iconSize = 14;

// A level's colour: the palette's state colours, or the platform's secondary label colour for information.
QColor toneColour(ActivityTone tone, const QPalette& palette);

QFont rowFont();
QFont nameFont();
QFont addressFont();
QFont timeFont();

int logRowHeight();
int cueRowHeight(bool named);
int sectionHeight();

// The width a text needs on one line in a font: whole pixels, never less than the text, so it is never shortened.
int widthOf(const QFont& font, const QString& text);

// Where a cue row puts each part, with the texts as it shows them: the clock time, the duration and the status whole,
// the name and the address shortened with "…" in what room is left.
struct CueRowLayout {
    QRect time;
    QString timeText;
    QRect name; // empty for a cue without a name
    QString nameText;
    QRect address;
    QString addressText;
    QRect duration; // empty for a cue without a duration
    QString durationText;
    QRect status;
};
CueRowLayout layoutCueRow(const QRect& rect, const CueActivity& cue);

// The level icon, then the time without seconds, then the text on one line (elided).
void paintLogRow(QPainter& painter, const QRect& rect, const LogEntry& entry, const QPalette& palette);
// The clock time with seconds, the name above the address, the duration and the status label at the end.
void paintCueRow(QPainter& painter, const QRect& rect, const CueActivity& cue, const QPalette& palette);
void paintSection(QPainter& painter, const QRect& rect, const QString& title, const QPalette& palette);
// The status icon and label in the level's colour, right-aligned in `rect`; answers the width used.
int paintStatus(QPainter& painter, const QRect& rect, CueActivity::Status status, const QPalette& palette,
                Qt::Alignment alignment = Qt::AlignRight);
int statusWidth(CueActivity::Status status);

} // namespace ActivityRowPainter
