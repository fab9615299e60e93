/*
 * Shows one log entry as a row that stretches in width but keeps a fixed height. Drawing and row
 * height come from ActivityRowPainter, while describe() keeps the accessible name in step with the
 * entry.
 */
#include "Pages/Activity/ActivityRowView.hpp"

#include "Pages/Activity/ActivityRowPainter.hpp"
#include "Pages/Activity/State/ActivityRowText.hpp"

#include <QPainter>

ActivityRowView::ActivityRowView(LogEntry entry, QWidget* parent) : QWidget(parent), m_entry(std::move(entry)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    describe();
}

void ActivityRowView::setEntry(LogEntry entry) {
    m_entry = std::move(entry);
    describe();
    update();
}

QSize ActivityRowView::sizeHint() const {
    return {320, ActivityRowPainter::logRowHeight()};
}

QSize ActivityRowView::minimumSizeHint() const {
    return {120, ActivityRowPainter::logRowHeight()};
}

void ActivityRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ActivityRowPainter::paintLogRow(painter, rect(), m_entry, palette());
}

// The level is classified from the entry's text, so this has to run again after every change of
// m_entry.
void ActivityRowView::describe() {
    // The icon is announced by its level's title.
    setAccessibleName(rawValue(ActivitySeverities::classify(m_entry.text)) + QStringLiteral(", ") +
                      ActivityRowText::shortTime(m_entry.time) + QStringLiteral(", ") + m_entry.text);
}
