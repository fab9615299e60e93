#include "ViewKit/ProductColumns.hpp"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace {

int columnHeight(QWidget* column, int width) {
    if (column->hasHeightForWidth())
        return column->heightForWidth(width);
    return column->sizeHint().expandedTo(column->minimumSizeHint()).height();
}

} // namespace

ProductColumns::ProductColumns(QWidget* first, QWidget* second, QWidget* parent)
    : QWidget(parent), m_first(first), m_second(second) {
    first->setParent(this);
    second->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool ProductColumns::isSideBySide() const {
    return m_sideBySide;
}

int ProductColumns::sideBySideWidth() const {
    return std::max(minimumColumnWidth, m_first->sizeHint().width()) +
           std::max(minimumColumnWidth, m_second->sizeHint().width()) + spacing;
}

int ProductColumns::heightForWidth(int width) const {
    if (width >= sideBySideWidth()) {
        const int column = (width - spacing) / 2;
        return std::max(columnHeight(m_first, column), columnHeight(m_second, column));
    }
    return columnHeight(m_first, width) + spacing + columnHeight(m_second, width);
}

QSize ProductColumns::sizeHint() const {
    const int width = sideBySideWidth();
    return {width, heightForWidth(width)};
}

QSize ProductColumns::minimumSizeHint() const {
    // The height is the least the columns ever need; the layout asks heightForWidth() for the height at the width it
    // gives. The stacked height here would hold that much blank space under columns that sit side by side.
    const int width = std::max(m_first->minimumSizeHint().width(), m_second->minimumSizeHint().width());
    return {width, std::min(heightForWidth(width), heightForWidth(sideBySideWidth()))};
}

void ProductColumns::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

bool ProductColumns::event(QEvent* event) {
    // A column's content changed its size: the arrangement and this widget's height may change with it.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

void ProductColumns::arrange() {
    const int available = width();
    m_sideBySide = available >= sideBySideWidth();
    if (m_sideBySide) {
        const int firstWidth = (available - spacing) / 2;
        const int secondWidth = available - spacing - firstWidth;
        m_first->setGeometry(0, 0, firstWidth, height());
        m_second->setGeometry(firstWidth + spacing, 0, secondWidth, height());
    } else {
        const int firstHeight = columnHeight(m_first, available);
        m_first->setGeometry(0, 0, available, firstHeight);
        m_second->setGeometry(0, firstHeight + spacing, available, columnHeight(m_second, available));
    }
}
