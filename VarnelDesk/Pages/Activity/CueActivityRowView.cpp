#include "Pages/Activity/CueActivityRowView.hpp"

#include "Pages/Activity/ActivityRowPainter.hpp"
#include "Pages/Activity/State/ActivityRowText.hpp"

#include <QFontMetrics>
#include <QPainter>

CueActivityRowView::CueActivityRowView(CueActivity cue, QWidget* parent) : QWidget(parent), m_cue(std::move(cue)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    describe();
}

void CueActivityRowView::setCue(CueActivity cue) {
    m_cue = std::move(cue);
    describe();
    update();
}

// Every row is as tall as a named one: a new cue then repaints its row and never lays out the page around it, which
// under a flood of named and unnamed cues cost a whole page layout every frame.
QSize CueActivityRowView::sizeHint() const {
    return {360, ActivityRowPainter::cueRowHeight(true)};
}

QSize CueActivityRowView::minimumSizeHint() const {
    return {160, ActivityRowPainter::cueRowHeight(true)};
}

void CueActivityRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ActivityRowPainter::paintCueRow(painter, rect(), m_cue, palette());
}

void CueActivityRowView::describe() {
    QStringList parts{ActivityRowText::clockTime(m_cue.time)};
    if (m_cue.name)
        parts.append(*m_cue.name);
    parts.append(m_cue.address);
    if (m_cue.duration)
        parts.append(ActivityRowText::duration(*m_cue.duration));
    parts.append(rawValue(m_cue.status));
    setAccessibleName(parts.join(QStringLiteral(", ")));
}

ActivityStatusLabel::ActivityStatusLabel(CueActivity::Status status, QWidget* parent)
    : QWidget(parent), m_status(status) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(rawValue(status));
}

QSize ActivityStatusLabel::sizeHint() const {
    return {ActivityRowPainter::statusWidth(m_status), QFontMetrics(ActivityRowPainter::rowFont()).height() + 4};
}

void ActivityStatusLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ActivityRowPainter::paintStatus(painter, rect(), m_status, palette(), Qt::AlignLeft);
}
