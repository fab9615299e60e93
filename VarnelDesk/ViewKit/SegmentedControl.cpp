/*
 * Keeps the choice in an exclusive button group whose ids are the segments' positions, so reading
 * and setting the index go straight to the group. Whether a click, a key or setCurrentIndex()
 * changes the choice, the group's toggle signal moves the Tab stop and then reports the new index.
 * The control paints only the track, and each segment paints its own state over it.
 */
#include "ViewKit/SegmentedControl.hpp"

#include "ViewKit/ProductAccessibility.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    ProductAccessibility::install();
    m_group->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    for (qsizetype index = 0; index < titles.size(); ++index) {
        auto* button = new SegmentButton(titles[index], this);
        button->setObjectName(QStringLiteral("segment%1").arg(index));
        m_group->addButton(button, int(index));
        row->addWidget(button, 1);
    }
    // Checked before the signal is connected, so construction reports no change; the Tab stop is
    // therefore set by hand below. Without titles there is no button and nothing is chosen.
    if (auto* first = m_group->button(0))
        first->setChecked(true);
    // A change toggles two buttons, and only the one that becomes checked counts: going from 0 to
    // 2 emits 2 once.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked)
            return;
        followChoiceWithTab();
        emit currentIndexChanged(id);
    });
    followChoiceWithTab();
    // Maximum keeps a layout from stretching the control past its segments' own widths.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Reads the checked states, so it must run after the choice has changed.
void SegmentedControl::followChoiceWithTab() {
    // One Tab stop, on the chosen segment, as for any group of radio buttons; the arrow keys move the choice.
    for (QAbstractButton* button : m_group->buttons())
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

// Gives -1 when there are no segments.
int SegmentedControl::currentIndex() const {
    return m_group->checkedId();
}

// An index without a segment is ignored, and the one already chosen toggles nothing, so neither
// emits.
void SegmentedControl::setCurrentIndex(int index) {
    if (auto* button = m_group->button(index))
        button->setChecked(true);
}

int SegmentedControl::count() const {
    return int(m_group->buttons().size());
}

// Null for an index without a segment.
QAbstractButton* SegmentedControl::segment(int index) const {
    return m_group->button(index);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(track, ProductPalette::color(ProductPalette::violetWash, palette()));
}

SegmentButton::SegmentButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCheckable(true);
    // The arrow keys then reach every segment, also those that are no Tab stop.
    setAutoExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
}

QSize SegmentButton::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // Leaves 12 pixels on each side of the title and 5 above and below: a title 50 wide in a font
    // 16 high asks for 74 by 26.
    return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 10};
}

void SegmentButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SegmentButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SegmentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the antialiased edge stays inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 6, 6);
    const QColor tint = ProductPalette::color(ProductPalette::segmentTint, palette());
    // Names the Active group itself, so an enabled segment keeps its colours while its window is
    // inactive.
    QColor textColour = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    if (isChecked() && isEnabled()) {
        painter.fillPath(shape, tint);
        textColour = palette().color(QPalette::Active, QPalette::HighlightedText);
    } else if (isChecked()) {
        // An unavailable choice stays visible, but not in the accent of one that can be changed.
        painter.fillPath(shape, palette().color(QPalette::Disabled, QPalette::Button));
    } else if (m_hovered && isEnabled()) {
        QColor hover = tint;
        hover.setAlphaF(0.12f);
        painter.fillPath(shape, hover);
    }
    painter.setPen(textColour);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
