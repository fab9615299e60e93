#include "Pages/Mappings/AdaptiveGridLayout.hpp"

#include <QWidget>

#include <algorithm>

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent)
    : QLayout(parent), m_minimumColumnWidth(minimumColumnWidth), m_gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

int AdaptiveGridLayout::columnsFor(int width) const {
    return std::max(1, (width + m_gap) / (m_minimumColumnWidth + m_gap));
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int AdaptiveGridLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::minimumSize() const {
    // The height follows the width given (heightForWidth); a narrow column's height is no minimum of its own.
    return QSize(m_minimumColumnWidth, 0);
}

QSize AdaptiveGridLayout::sizeHint() const {
    const int width = 2 * m_minimumColumnWidth + m_gap;
    return QSize(width, heightForWidth(width));
}

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
    QList<QLayoutItem*> shown;
    for (auto* item : m_items) {
        if (!item->isEmpty())
            shown.append(item);
    }
    if (shown.isEmpty())
        return 0;
    const int columns = columnsFor(rect.width());
    const int columnWidth = std::max(m_minimumColumnWidth, (rect.width() - (columns - 1) * m_gap) / columns);
    int y = rect.y();
    for (qsizetype start = 0; start < shown.size(); start += columns) {
        int rowHeight = 0;
        for (qsizetype i = start; i < std::min(start + columns, shown.size()); ++i)
            rowHeight = std::max(rowHeight, shown[i]->sizeHint().height());
        if (apply) {
            for (qsizetype i = start; i < std::min(start + columns, shown.size()); ++i) {
                const int column = static_cast<int>(i - start);
                shown[i]->setGeometry(QRect(rect.x() + column * (columnWidth + m_gap), y, columnWidth, rowHeight));
            }
        }
        y += rowHeight + m_gap;
    }
    return y - m_gap - rect.y();
}
