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
int cueRowHeight(const CueActivity& cue);
int sectionHeight();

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
