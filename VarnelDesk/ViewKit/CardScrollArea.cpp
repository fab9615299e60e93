#include "ViewKit/CardScrollArea.hpp"

#include "ViewKit/ProductCard.hpp"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Inside the card's outline: room above and below for the rounded corners, and beside the scroll bar.
constexpr QMargins areaMargins(1, 9, 3, 9);

} // namespace

CardScrollArea::CardScrollArea(ProductCard* card, QWidget* parent)
    : QWidget(parent), m_card(card), m_scroll(new QScrollArea(this)) {
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);

    // The card's own padding, less what the area already keeps free.
    card->setFramed(false);
    const QMargins padding = card->contentLayout()->contentsMargins();
    card->contentLayout()->setContentsMargins(
        padding.left() - areaMargins.left() - 2, padding.top() - areaMargins.top(),
        padding.right() - areaMargins.right() - 6, padding.bottom() - areaMargins.bottom());
    auto* holder = new QWidget(m_scroll);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(card);
    column->addStretch(1);
    m_scroll->setWidget(holder);
    // setWidget() fills the widget with the window colour; the card's own shows through instead.
    holder->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(areaMargins);
    layout->addWidget(m_scroll);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

namespace {

int scrollBarWidth(const QScrollArea* scroll) {
    return scroll->verticalScrollBar()->sizeHint().width();
}

} // namespace

QSize CardScrollArea::sizeHint() const {
    const QSize content = m_card->sizeHint();
    const int width = content.width() + areaMargins.left() + areaMargins.right() + scrollBarWidth(m_scroll);
    return {width, content.height() + areaMargins.top() + areaMargins.bottom()};
}

QSize CardScrollArea::minimumSizeHint() const {
    // A few lines of the card, then it scrolls.
    return {m_card->minimumSizeHint().width(), 80};
}

void CardScrollArea::paintEvent(QPaintEvent*) {
    ProductCard::paintCard(*this, m_card->background());
}
