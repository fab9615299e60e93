#include "ViewKit/ProductColumns.hpp"

#include <QBoxLayout>
#include <QResizeEvent>

#include <algorithm>

namespace {

int columnHeight(QWidget* column, int width) {
    return column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height();
}

} // namespace

ProductColumns::ProductColumns(QWidget* first, QWidget* second, QWidget* parent)
    : QWidget(parent), m_first(first), m_second(second), m_layout(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    // The widget's own width decides the arrangement; the layout must not pin a minimum on it.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_layout->addWidget(first, 1, Qt::AlignTop);
    m_layout->addWidget(second, 1, Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool ProductColumns::isSideBySide() const {
    return m_layout->direction() == QBoxLayout::LeftToRight;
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
    const int width = std::max(m_first->minimumSizeHint().width(), m_second->minimumSizeHint().width());
    return {width, heightForWidth(width)};
}

void ProductColumns::resizeEvent(QResizeEvent* event) {
    arrange(event->size().width());
    QWidget::resizeEvent(event);
}

void ProductColumns::arrange(int width) {
    const auto direction = width >= sideBySideWidth() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_layout->direction() == direction)
        return;
    m_layout->setDirection(direction);
    updateGeometry();
}
