/*
 * Draws a push button at the end of each row without a child widget behind it. The delegate that
 * paints the button and buttonRect, which hit-tests it, share the same geometry helpers, so
 * picture and clickable area agree. Mouse and key handlers change m_hovered, m_pressed and
 * m_pressedUnder, and the delegate reads them back when the row repaints. Clicks leave as
 * buttonClicked, and a press still held is cleared before its release emits. The list's height is
 * its row count times rowHeight, announced again when rows come or go.
 */
#include "Pages/Overview/AttentionList.hpp"

#include "Pages/Overview/State/AttentionListModel.hpp"

#include "ViewKit/FocusRing.hpp"
#include "ViewKit/ProductAccessibility.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace {

// Padding added once to each row's height, then the gap between title and detail, then the gap
// between text and button.
constexpr int rowSpacing = 10;
constexpr int textSpacing = 3;
constexpr int buttonGap = 12;

QFont titleFont() {
    QFont font = ProductFont::font(ProductFont::body);
    font.setWeight(QFont::Medium);
    return font;
}

// The row's button as the style draws a push button with that title.
QStyleOptionButton buttonOption(const QWidget* view, const QModelIndex& index) {
    QStyleOptionButton option;
    // Fills in the widget's state, palette and font metrics, so it must come before the state bits
    // are edited and the titles measured.
    option.initFrom(view);
    // The list's own focus and hover belong to one row's button, which the delegate marks.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.state |= QStyle::State_Raised;
    // Drawn with mnemonics, so a literal "&" is written twice.
    option.text = index.data(AttentionListModel::buttonRole).toString().replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Measured with the mnemonic flag too, so a doubled "&&" counts as the single "&" that is
    // drawn.
    const QSize text = option.fontMetrics.size(Qt::TextShowMnemonic, option.text);
    option.rect = QRect(QPoint(), view->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, view));
    // Every row's button is as wide as the widest title, so the column of buttons has one left edge.
    int widest = 0;
    using Action = OverviewState::AttentionRow::Action;
    // A new action belongs in this list as well. Left out, its button would still fit its own
    // title, but a wider one would stand out of the column. Widths of 96, 120 and 110 all become
    // 120.
    for (const Action action :
         {Action::viewMapping, Action::reviewScript, Action::managePermissions, Action::showNotLoaded}) {
        const QString drawn = AttentionListModel::buttonTitle(action).replace(QLatin1Char('&'), QStringLiteral("&&"));
        const QSize size = option.fontMetrics.size(Qt::TextShowMnemonic, drawn);
        widest = std::max(widest, view->style()->sizeFromContents(QStyle::CT_PushButton, &option, size, view).width());
    }
    option.rect.setWidth(std::max(option.rect.width(), widest));
    return option;
}

// Must match how paint stacks the lines: font heights of 17 and 14 give 17 + 3 + 14 = 34.
int textHeight() {
    return QFontMetrics(titleFont()).height() + textSpacing +
           QFontMetrics(ProductFont::font(ProductFont::caption)).height();
}

// Only the sample's height is used, so its wording does not matter as long as it is one line. A
// text block of 34 and a button of 28 give max(34, 28) + 10 = 44.
int rowHeight(const QWidget* view) {
    QStyleOptionButton sample;
    sample.initFrom(view);
    sample.text = QStringLiteral("View Mapping");
    const QSize text = sample.fontMetrics.size(Qt::TextShowMnemonic, sample.text);
    const int button = view->style()->sizeFromContents(QStyle::CT_PushButton, &sample, text, view).height();
    return std::max(textHeight(), button) + rowSpacing;
}

// The button keeps clear of the row's end by the focus ring's margin, so the ring is never cut.
QRect buttonGeometry(const QRect& row, const QSize& button) {
    // QRect::right() is the last pixel inside, hence the + 1. In a row 300 wide and 40 high at the
    // origin, with a margin of 3, a 100 by 24 button gets left = 299 + 1 - 3 - 100 = 197 and top =
    // 19 + 1 - 12 = 8, leaving 8 pixels above and below.
    return QRect(
        QPoint(row.right() + 1 - FocusRing::margin - button.width(), row.center().y() + 1 - (button.height() + 1) / 2),
        button);
}

// Paints a row: its title and detail, each cut with "…" where the width ends, and its button in the state the
// list reports for it.
class AttentionRowDelegate final : public QStyledItemDelegate {
public:
    explicit AttentionRowDelegate(AttentionList* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Font and pen change below and the painter goes on to other rows, so its state is
        // restored at the end.
        painter->save();
        QStyleOptionButton button = buttonOption(m_list, index);
        button.rect = buttonGeometry(option.rect, button.rect.size());
        if (m_list->hoveredButton() == index)
            button.state |= QStyle::State_MouseOver;
        // Raised is taken out as Sunken goes in, so the style gets one of the two.
        if (m_list->isButtonDown(index))
            button.state = (button.state & ~QStyle::State_Raised) | QStyle::State_Sunken;
        m_list->style()->drawControl(QStyle::CE_PushButton, &button, painter, m_list);
        if (m_list->hasFocus() && m_list->currentIndex() == index && FocusRing::isShown()) {
            const qreal margin = FocusRing::margin;
            FocusRing::paint(*painter, QRectF(button.rect).adjusted(-margin, -margin, margin, margin), option.palette);
        }

        // With the button at 197 and the row at 0 this leaves 197 - 12 = 185 for text; a very
        // narrow row gives 0 instead of a negative width.
        const int textWidth = std::max(0, button.rect.left() - buttonGap - option.rect.left());
        const QFont title = titleFont();
        const QFont detail = ProductFont::font(ProductFont::caption);
        int y = option.rect.center().y() + 1 - textHeight() / 2;
        painter->setFont(title);
        painter->setPen(option.palette.color(QPalette::WindowText));
        const QFontMetrics titleMetrics(title);
        painter->drawText(QRect(option.rect.left(), y, textWidth, titleMetrics.height()), Qt::AlignLeft,
                          titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, textWidth));
        y += titleMetrics.height() + textSpacing;
        painter->setFont(detail);
        painter->setPen(ProductPalette::color(ProductPalette::secondary, option.palette));
        const QFontMetrics detailMetrics(detail);
        painter->drawText(QRect(option.rect.left(), y, textWidth, detailMetrics.height()), Qt::AlignLeft,
                          // Paths differ at their ends: the middle gives way.
                          detailMetrics.elidedText(index.data(AttentionListModel::detailRole).toString(),
                                                   Qt::ElideMiddle, textWidth));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, rowHeight(m_list)}; }

private:
    AttentionList* m_list;
};

} // namespace

AttentionList::AttentionList(AttentionListModel* model, QWidget* parent) : QListView(parent) {
    ProductAccessibility::install();
    setObjectName(QStringLiteral("attentionList"));
    setAccessibleName(QStringLiteral("Attention Required"));
    setModel(model);
    setItemDelegate(new AttentionRowDelegate(this));
    // Lets the view measure one row for all of them, which holds because rowHeight does not depend
    // on the entry.
    setUniformItemSizes(true);
    // Nothing is ever selected; the current index alone tells the keyboard which row it acts on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves would arrive only while a mouse button is held and hover would not
    // follow the pointer.
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // A fixed height makes the layout take sizeHint as it is, so the connections below call
    // updateGeometry whenever the row count may have changed.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, [this] { updateGeometry(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { updateGeometry(); });
}

QSize AttentionList::sizeHint() const {
    return {QListView::sizeHint().width(), model()->rowCount() * rowHeight(this)};
}

QSize AttentionList::minimumSizeHint() const {
    // The minimum is the full height: with both scroll bars off, a squeezed list would hide rows.
    return {160, sizeHint().height()};
}

QList<RowControlSource::Control> AttentionList::rowControls(const QModelIndex& index) const {
    // Every row has a button of one of three titles: the row's title says which.
    const QString name =
        index.data(AttentionListModel::buttonRole).toString() + QLatin1Char(' ') + index.data().toString();
    // A row titled "Intro" whose button reads "View Mapping" is named "View Mapping Intro". There
    // is one control per row, so activateRowControl ignores the control's number.
    return {Control{.kind = Control::Kind::button, .name = name, .rect = buttonRect(index)}};
}

void AttentionList::activateRowControl(const QModelIndex& index, int) {
    if (index.isValid())
        emit buttonClicked(index);
}

QRect AttentionList::buttonRect(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    return buttonGeometry(visualRect(index), buttonOption(this, index).rect.size());
}

bool AttentionList::isButtonDown(const QModelIndex& index) const {
    return index.isValid() && m_pressed == index && m_pressedUnder;
}

QModelIndex AttentionList::buttonAt(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    // indexAt finds the row; the second test rejects its text and padding. Off the rows the index
    // is invalid, buttonRect is empty and the result is invalid too.
    return buttonRect(index).contains(position) ? index : QModelIndex();
}

void AttentionList::setHovered(const QModelIndex& index) {
    if (m_hovered == index)
        return;
    // The old row is repainted before its index is overwritten; an invalid index repaints nothing.
    update(m_hovered);
    m_hovered = index;
    update(index);
}

void AttentionList::setPressed(const QModelIndex& index) {
    update(m_pressed);
    m_pressed = index;
    // A new press starts with the pointer counted as over the button; clearing the press clears
    // this too.
    m_pressedUnder = index.isValid();
    update(index);
}

void AttentionList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = buttonAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mousePressEvent(event);
        return;
    }
    // Focus comes before the current index because currentChanged reveals the row only while the
    // list has focus.
    setFocus(Qt::MouseFocusReason);
    setCurrentIndex(index);
    setPressed(index);
    event->accept();
}

void AttentionList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    setHovered(buttonAt(position));
    if (!m_pressed.isValid()) {
        QListView::mouseMoveEvent(event);
        return;
    }
    // Dragging off the pressed button raises it and dragging back lowers it again, while m_pressed
    // keeps the same row. The repaint happens only at the crossing.
    const bool under = buttonRect(m_pressed).contains(position);
    if (under != m_pressedUnder) {
        m_pressedUnder = under;
        update(m_pressed);
    }
    event->accept();
}

void AttentionList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed.isValid()) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    // Index and hit test are taken before setPressed clears the member. The signal goes out last,
    // so a slot that changes the rows finds no press left over.
    const QModelIndex pressed = m_pressed;
    const bool clicked = buttonRect(pressed).contains(event->position().toPoint());
    setPressed({});
    event->accept();
    if (clicked)
        emit buttonClicked(pressed);
}

void AttentionList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Space:
            // Repeats of a held Space are swallowed: the press is shown once and the click waits
            // for the release. Return clicks straight away.
            if (!event->isAutoRepeat())
                setPressed(current);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            emit buttonClicked(current);
            return;
        default:
            break;
        }
    }
    QListView::keyPressEvent(event);
}

void AttentionList::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->isAutoRepeat() || !m_pressed.isValid()) {
        QListView::keyReleaseEvent(event);
        return;
    }
    const QModelIndex pressed = m_pressed;
    setPressed({});
    event->accept();
    // If the current row moved while Space was down, the release clicks nothing.
    if (pressed == currentIndex())
        emit buttonClicked(pressed);
}

bool AttentionList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave)
        setHovered({});
    return QListView::viewportEvent(event);
}

void AttentionList::focusOutEvent(QFocusEvent* event) {
    // A press cannot be completed once focus is gone, so the button is not left drawn down.
    setPressed({});
    QListView::focusOutEvent(event);
}

void AttentionList::wheelEvent(QWheelEvent* event) {
    // An ignored wheel event travels on to the parent widget.
    event->ignore();
}

void AttentionList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    // Without focus the change did not come from the keyboard or a click here, and the page should
    // not jump.
    if (!current.isValid() || !hasFocus())
        return;
    // Finds the nearest enclosing scroll area that has a widget; outside one, nothing scrolls.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* page = qobject_cast<QScrollArea*>(ancestor);
        if (!page || !page->widget())
            continue;
        const QRect row = visualRect(current);
        const QPoint centre = viewport()->mapTo(page->widget(), row.center());
        // The margin of one row height is measured from the centre: a 40-high row centred at 500
        // asks for 460 to 540, half a row more than itself on either side.
        page->ensureVisible(centre.x(), centre.y(), 0, row.height());
        return;
    }
}
