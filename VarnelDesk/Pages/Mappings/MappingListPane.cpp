/*
 * Shows the mapping rows in a list and carries what the user does with them to the page state.
 * refresh() brings the state's rows and selection into the list, and choose() sends the user's
 * selection back, with m_applying keeping the first from setting off the second. Clicks on a row's
 * controls, the list's keys and assistive technology meet in the delegate's two signals, which the
 * pane connects to the state. The context menu calls the state directly.
 */
#include "Pages/Mappings/MappingListPane.hpp"

#include "Pages/Mappings/MappingRowControls.hpp"
#include "Pages/Mappings/MappingRowDelegate.hpp"
#include "Pages/Mappings/State/MappingListModel.hpp"
#include "Pages/Mappings/State/MappingsPageState.hpp"
#include "ViewKit/ProductAccessibility.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/RowControlSource.hpp"
#include "ViewKit/ScreenReader.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A list view that gives only the rows on screen their controls: after every layout and scroll it opens the
// controls of rows that came into view and closes those of rows that left it (unless they hold the focus). The list
// is one Tab stop: on the current row Space switches the mapping and Ctrl+C copies its address, as the row's controls
// do when clicked, and assistive technology finds both controls under each row, named with it.
class MappingListView final : public QListView, public RowControlSource {
public:
    explicit MappingListView(QWidget* parent) : QListView(parent) { ProductAccessibility::install(); }

    // The values follow the order in which rowControls() lists the two controls, and
    // activateRowControl() compares its number with them, so the two must be reordered together.
    enum Control { copyControl, switchControl };

    // The rectangles come from the delegate's arithmetic and not from live widgets, so a row whose
    // controls are not open is described just as well. Without a MappingRowDelegate or a valid
    // index the list is empty.
    QList<RowControlSource::Control> rowControls(const QModelIndex& index) const override {
        const auto* delegate = qobject_cast<MappingRowDelegate*>(itemDelegate());
        if (!delegate || !index.isValid())
            return {};
        const QString title = index.data(Qt::DisplayRole).toString();
        const QRect row = visualRect(index);
        return {
            {.kind = RowControlSource::Control::Kind::button,
             .name = MappingRowControls::copyName(title, index.data(MappingListModel::copiedRole).toBool()),
             .enabled = !index.data(MappingListModel::addressRole).toString().isEmpty(),
             .rect = delegate->copyRect(row)},
            {.kind = RowControlSource::Control::Kind::toggle,
             .name = MappingRowControls::switchName(title),
             .checked = index.data(MappingListModel::enabledRole).toBool(),
             .rect = delegate->switchRect(row)},
        };
    }

    // The delegate's signals are what the row's controls send when clicked.
    void activateRowControl(const QModelIndex& index, int control) override {
        auto* delegate = qobject_cast<MappingRowDelegate*>(itemDelegate());
        if (!delegate || !index.isValid())
            return;
        // Everything needed is read from the index before a signal goes out, since a handler may
        // change the model. The switch asks for the opposite of the state the model holds now.
        const QUuid id = index.data(MappingListModel::idRole).toUuid();
        if (control == copyControl)
            emit delegate->copyRequested(id);
        else if (control == switchControl)
            emit delegate->enableRequested(id, !index.data(MappingListModel::enabledRole).toBool());
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QModelIndex current = currentIndex();
        if (current.isValid() && event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
            // Holding Space switches once: repeats are swallowed but still accepted, so the base
            // view never sees them.
            if (!event->isAutoRepeat())
                activateRowControl(current, switchControl);
            event->accept();
            return;
        }
        // This must come before the base class, which answers the copy key by putting the row's
        // display text, here the title, on the clipboard.
        if (current.isValid() && event->matches(QKeySequence::Copy)) {
            activateRowControl(current, copyControl);
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }

    void updateGeometries() override {
        // The base class goes first so that the pass below finds the rows at their new positions.
        QListView::updateGeometries();
        showControlsOnScreen();
    }
    void scrollContentsBy(int dx, int dy) override {
        QListView::scrollContentsBy(dx, dy);
        showControlsOnScreen();
    }

private:
    // Works out the range of rows in view, closes open controls outside it, then opens those
    // missing inside it. Rows already open are left alone, so scrolling by a few pixels usually
    // costs only the lookups.
    void showControlsOnScreen() {
        if (!model())
            return;
        const int rows = model()->rowCount();
        // These starting values describe an empty range: with no rows, first is 0 and last is -1,
        // so the loop at the end opens nothing.
        int first = rows;
        int last = -1;
        if (rows > 0) {
            // The viewport's top and bottom edges are probed just inside its left side. A miss at
            // the bottom means the rows end before the viewport does: with three short rows, last
            // becomes 2.
            const QModelIndex top = indexAt(QPoint(1, 0));
            const QModelIndex bottom = indexAt(QPoint(1, viewport()->height() - 1));
            first = top.isValid() ? top.row() : 0;
            last = bottom.isValid() ? bottom.row() : rows - 1;
        }
        QList<QPersistentModelIndex> kept;
        for (const auto& index : std::as_const(m_withControls)) {
            // An index turns invalid when its row has left the model, and there is nothing left to
            // close for it.
            if (!index.isValid())
                continue;
            QWidget* controls = indexWidget(index);
            // Closing controls that hold the focus would destroy the focused widget. Such a row
            // stays in the kept list, so a later pass closes it once the focus has moved on. With
            // no focus widget at all, isAncestorOf() gets null and answers false.
            const bool focused = controls && controls->isAncestorOf(QApplication::focusWidget());
            if ((index.row() < first || index.row() > last) && !focused)
                closePersistentEditor(index);
            else
                kept.append(index);
        }
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = model()->index(row, 0);
            // Rows kept above are still open and are skipped here, so no row enters the list
            // twice.
            if (!isPersistentEditorOpen(index)) {
                openPersistentEditor(index);
                kept.append(index);
            }
        }
        m_withControls = std::move(kept);
    }

    // The rows whose controls are open. Persistent indexes follow their rows when others are
    // inserted or removed, where plain row numbers would point at the wrong ones.
    QList<QPersistentModelIndex> m_withControls;
};

} // namespace

MappingListPane::MappingListPane(MappingsPageState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_model(new MappingListModel(state, this)) {
    setMinimumWidth(225);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new MappingListView(this);
    m_list->setObjectName(QStringLiteral("mappingList"));
    m_list->setAccessibleName(QStringLiteral("Mappings"));
    m_list->setModel(m_model);
    m_delegate = new MappingRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // No click or key starts an editor; the row controls open only through showControlsOnScreen().
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The delegate makes each row as wide as the viewport, so there is nothing to scroll to
    // sideways.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A row's height follows the width its title gets.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWordWrap(true);
    m_list->setMouseTracking(true);
    layout->addWidget(m_list);
    ProductPalette::fillWithSurface(*m_list, palette());

    // As a child of the viewport the text lies over the rows' area, and it lets the mouse through
    // to the list beneath.
    m_empty = new ProductLabel(QString(), m_list->viewport());
    m_empty->setObjectName(QStringLiteral("emptyListText"));
    m_empty->setColour(ProductPalette::secondary);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->setWordWrap(true);
    m_list->viewport()->installEventFilter(this);

    // setModel() gives the view a new selection model, so this connection has to be made after it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MappingListPane::choose);
    connect(m_delegate, &MappingRowDelegate::copyRequested, this, [this](const QUuid& id) {
        const auto* row = shownRow(id);
        if (!row)
            return;
        m_state.copy(*row);
        // The copy is announced only if the state now marks this very row as copied, in the same
        // words as the control's accessible name.
        if (m_state.copied() == id)
            ScreenReader::announce(m_list,
                                   MappingRowControls::copyName(MappingListItem::of(*row, m_state).title, true));
    });
    connect(m_delegate, &MappingRowDelegate::enableRequested, this, [this](const QUuid& id, bool on) {
        if (const auto* row = shownRow(id))
            m_state.changeEnabled(on, *row);
    });
    connect(&m_state, &MappingsPageState::scrollToSelectionRequested, this, [this] {
        // After the list has taken the new rows.
        QTimer::singleShot(0, this, &MappingListPane::scrollToSelection);
    });
}

void MappingListPane::refresh() {
    // Both the model's refresh and the selection calls below can emit selectionChanged. Without
    // the flag, choose() would write a passing selection back into the state.
    m_applying = true;
    m_model->refresh();
    const auto& selected = m_state.selected();
    const int row = selected ? m_model->rowOf(*selected) : -1;
    if (row >= 0) {
        const QModelIndex index = m_model->index(row);
        // This moves the current row along with the selection, so the list's keys act on the
        // selected mapping. A row already selected is left alone.
        if (!m_list->selectionModel()->isSelected(index))
            m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else if (m_list->selectionModel()->hasSelection()) {
        // The selected mapping may be missing from the rows shown. Only the list's selection is
        // cleared then; the state keeps its own.
        m_list->selectionModel()->clearSelection();
    }
    m_applying = false;

    m_empty->setText(m_state.emptyListText());
    m_empty->setVisible(m_model->rowCount() == 0);
    m_empty->setGeometry(m_list->viewport()->rect());
}

void MappingListPane::choose() {
    if (m_applying)
        return;
    const auto rows = m_list->selectionModel()->selectedRows();
    // An empty selection is passed on too, as no identifier, so deselecting in the list also
    // deselects in the state.
    m_state.choose(rows.isEmpty() ? std::nullopt
                                  : std::optional<QUuid>(rows.first().data(MappingListModel::idRole).toUuid()));
}

// The pointer leads into the model's own items, so use it at once and do not keep it across a
// refresh.
const MappingRow* MappingListPane::shownRow(const QUuid& id) const {
    const int row = m_model->rowOf(id);
    return row >= 0 ? &m_model->item(row).row : nullptr;
}

QList<QUuid> MappingListPane::shownRows() const {
    QList<QUuid> ids;
    ids.reserve(m_model->rowCount());
    for (const auto& item : m_model->items())
        ids.append(item.row.id());
    return ids;
}

MappingRowControls* MappingListPane::rowControls(const QUuid& id) const {
    const int row = m_model->rowOf(id);
    if (row < 0)
        return nullptr;
    // A shown row that is scrolled out of view usually has no widget, and the cast then passes the
    // null on.
    return qobject_cast<MappingRowControls*>(m_list->indexWidget(m_model->index(row)));
}

QMenu* MappingListPane::makeContextMenu(const QUuid& id, QWidget* parent) {
    const auto* shown = shownRow(id);
    if (!shown)
        return nullptr;
    auto* menu = new QMenu(parent);
    // The actions hold their own copy of the row, because the model may refresh while the menu is
    // open. They capture the state and not the pane, and since the menu is their context they are
    // disconnected when it goes.
    const MappingRow row = *shown;
    MappingsPageState* state = &m_state;
    QAction* copy = menu->addAction(QStringLiteral("Copy OSC Address"), menu, [state, row] { state->copy(row); });
    copy->setObjectName(QStringLiteral("copyAddressAction"));
    // The list's own key for it, shown where the action is.
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutVisibleInContextMenu(true);
    menu->addAction(QStringLiteral("Edit"), menu, [state, row] { state->edit(row); })
        ->setObjectName(QStringLiteral("editAction"));
    QAction* duplicate = menu->addAction(QStringLiteral("Duplicate"), menu, [state, row] { state->duplicate(row); });
    duplicate->setObjectName(QStringLiteral("duplicateAction"));
    duplicate->setEnabled(!state->duplicateRefusal(row));
    menu->addAction(QStringLiteral("Test"), menu, [state, row] { state->test(row); })
        ->setObjectName(QStringLiteral("testAction"));
    // Read once, so that the label and the action agree: a menu that says "Disable" asks for off,
    // even if the mapping is switched while the menu is open.
    const bool on = row.requestedEnabled();
    menu->addAction(on ? QStringLiteral("Disable") : QStringLiteral("Enable"), menu,
                    [state, row, on] { state->changeEnabled(!on, row); })
        ->setObjectName(QStringLiteral("toggleEnabledAction"));
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete"), menu, [state, row] { state->askDelete(row); })
        ->setObjectName(QStringLiteral("deleteAction"));
    return menu;
}

bool MappingListPane::eventFilter(QObject* watched, QEvent* event) {
    // The text over an empty list stays centred on the viewport as it resizes.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        m_empty->setGeometry(m_list->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}

void MappingListPane::contextMenuEvent(QContextMenuEvent* event) {
    // The list leaves its context menu to us, from the mouse over a row or the keyboard on the current row.
    const bool mouse = event->reason() == QContextMenuEvent::Mouse;
    // The event's position is relative to the pane, while indexAt() expects viewport coordinates.
    // A click below the last row gives an invalid index and so no menu.
    const QModelIndex index =
        mouse ? m_list->indexAt(m_list->viewport()->mapFrom(this, event->pos())) : m_list->currentIndex();
    QMenu* menu = index.isValid() ? makeContextMenu(index.data(MappingListModel::idRole).toUuid(), this) : nullptr;
    if (!menu)
        return;
    // popup() returns at once, so the menu has to delete itself on closing; otherwise each one
    // would stay with the pane as its child.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mouse ? event->globalPos() : m_list->viewport()->mapToGlobal(m_list->visualRect(index).center()));
}

void MappingListPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The list's surface is filled from the pane's palette, so it has to be filled again when that
    // changes.
    if (event->type() == QEvent::PaletteChange)
        ProductPalette::fillWithSurface(*m_list, palette());
}

// This runs from a timer, so the selection and its row are looked up afresh; either may have gone
// since the request.
void MappingListPane::scrollToSelection() {
    const auto selected = m_state.selected();
    if (!selected)
        return;
    if (const int row = m_model->rowOf(*selected); row >= 0)
        m_list->scrollTo(m_model->index(row), QAbstractItemView::EnsureVisible);
}
