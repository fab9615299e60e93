#include "ViewKit/AccessibleRows.hpp"

#include "ViewKit/ScreenReader.hpp"

#include <QAbstractItemView>
#include <QAccessibleActionInterface>
#include <QWindow>

#include <algorithm>

namespace {

QRect toGlobal(const QAbstractItemView* view, const QRect& viewportRect) {
    return viewportRect.translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
}

bool isShown(const QAbstractItemView* view, const QModelIndex& index) {
    return view->visualRect(index).intersects(view->viewport()->rect());
}

class RowControlInterface;

// One row: a list item named by the row's text, with its controls as children. SetFocus makes it the current row,
// as a click on it does.
class RowInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowInterface(AccessibleRowList& list, const QModelIndex& index) : m_list(&list), m_index(index) {}
    ~RowInterface() override {
        for (const QAccessible::Id id : std::as_const(m_controls))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAbstractItemView* view() const { return m_list->view(); }
    const QPersistentModelIndex& index() const { return m_index; }
    QList<RowControlSource::Control> controls() const {
        return isValid() ? m_list->source()->rowControls(m_index) : QList<RowControlSource::Control>();
    }
    void activate(int control) {
        if (isValid())
            m_list->source()->activateRowControl(m_index, control);
    }

    bool isValid() const override { return view() && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QWidget* top = view() ? view()->window() : nullptr;
        return top ? top->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view()); }
    QAccessibleInterface* child(int index) const override;
    int childCount() const override { return int(controls().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override {
        const auto shown = controls();
        for (int control = 0; control < int(shown.size()); ++control) {
            if (toGlobal(view(), shown[control].rect).contains(x, y))
                return child(control);
        }
        return nullptr;
    }

    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        switch (kind) {
        case QAccessible::Name: {
            const QString name = m_index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return isValid() ? toGlobal(view(), view()->visualRect(m_index)) : QRect(); }
    QAccessible::Role role() const override {
        return isValid() && m_list->source()->isHeadingRow(m_index) ? QAccessible::Heading : QAccessible::ListItem;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QAbstractItemView* list = view();
        const Qt::ItemFlags flags = m_index.flags();
        state.focusable = true;
        state.focused = list->hasFocus() && list->currentIndex() == m_index;
        state.active = list->currentIndex() == m_index;
        if (flags.testFlag(Qt::ItemIsSelectable) && list->selectionMode() != QAbstractItemView::NoSelection) {
            state.selectable = true;
            state.selected = list->selectionModel() && list->selectionModel()->isSelected(m_index);
        }
        state.disabled = !flags.testFlag(Qt::ItemIsEnabled);
        state.invisible = !isShown(list, m_index);
        state.offscreen = state.invisible;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {setFocusAction()}; }
    void doAction(const QString& action) override {
        if (action != setFocusAction() || !isValid())
            return;
        view()->setFocus(Qt::OtherFocusReason);
        view()->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    AccessibleRowList* m_list;
    QPersistentModelIndex m_index;
    mutable QList<QAccessible::Id> m_controls;
};

// One painted control of a row: a push button or a check box, pressed or toggled as a click on it would.
class RowControlInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowControlInterface(RowInterface& row, int control) : m_row(&row), m_control(control) {}

    std::optional<RowControlSource::Control> control() const {
        const auto shown = m_row->controls();
        if (m_control >= shown.size())
            return std::nullopt;
        return shown[m_control];
    }
    int position() const { return m_control; }
    const RowInterface* row() const { return m_row; }

    bool isValid() const override { return control().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_row->window(); }
    QAccessibleInterface* parent() const override { return m_row; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        const auto shown = control();
        return shown && kind == QAccessible::Name ? shown->name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto shown = control();
        return shown ? toGlobal(m_row->view(), shown->rect) : QRect();
    }
    QAccessible::Role role() const override {
        const auto shown = control();
        return shown && shown->kind == RowControlSource::Control::Kind::toggle ? QAccessible::CheckBox
                                                                               : QAccessible::Button;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        const auto shown = control();
        if (!shown) {
            state.invalid = true;
            return state;
        }
        state.disabled = !shown->enabled;
        if (shown->kind == RowControlSource::Control::Kind::toggle) {
            state.checkable = true;
            state.checked = shown->checked;
        }
        state.invisible = m_row->state().invisible;
        state.offscreen = state.invisible;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        const auto shown = control();
        if (!shown || !shown->enabled)
            return {};
        return {shown->kind == RowControlSource::Control::Kind::toggle ? toggleAction() : pressAction()};
    }
    void doAction(const QString& action) override {
        if (actionNames().contains(action))
            m_row->activate(m_control);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    RowInterface* m_row;
    int m_control;
};

QAccessibleInterface* RowInterface::child(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    while (m_controls.size() <= index) {
        auto* control = new RowControlInterface(*const_cast<RowInterface*>(this), int(m_controls.size()));
        m_controls.append(QAccessible::registerAccessibleInterface(control));
    }
    return QAccessible::accessibleInterface(m_controls[index]);
}

int RowInterface::indexOfChild(const QAccessibleInterface* child) const {
    const auto* control = dynamic_cast<const RowControlInterface*>(child);
    return control && control->row() == this && control->position() < childCount() ? control->position() : -1;
}

} // namespace

AccessibleRowList::AccessibleRowList(QAbstractItemView* view, RowControlSource* source)
    : QAccessibleWidget(view, QAccessible::List), m_source(source),
      m_watcher(std::make_unique<AccessibleRowsWatcher>(*this)) {
    m_watcher->watch(view->model());
}

AccessibleRowList::~AccessibleRowList() {
    m_watcher.reset();
    for (const Row& row : m_rows)
        QAccessible::deleteAccessibleInterface(row.id);
}

QAbstractItemView* AccessibleRowList::view() const {
    return qobject_cast<QAbstractItemView*>(widget());
}

int AccessibleRowList::childCount() const {
    const QAbstractItemView* list = view();
    return list && list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
}

QAccessibleInterface* AccessibleRowList::child(int index) const {
    const QAbstractItemView* list = view();
    if (!list || !list->model() || index < 0 || index >= childCount())
        return nullptr;
    return rowInterface(list->model()->index(index, 0, list->rootIndex()));
}

QAccessibleInterface* AccessibleRowList::rowInterface(const QModelIndex& index) const {
    if (!index.isValid())
        return nullptr;
    m_watcher->watch(view()->model());
    const auto found = std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const Row& row) { return row.index == index; });
    if (found != m_rows.cend())
        return QAccessible::accessibleInterface(found->id);
    auto* row = new RowInterface(*const_cast<AccessibleRowList*>(this), index);
    m_rows.push_back(
        Row{QPersistentModelIndex(index), QAccessible::registerAccessibleInterface(row), m_source->rowControls(index)});
    return row;
}

int AccessibleRowList::indexOfChild(const QAccessibleInterface* child) const {
    const auto* row = dynamic_cast<const RowInterface*>(child);
    if (!row || row->view() != view() || !row->index().isValid())
        return -1;
    return row->index().row();
}

QAccessibleInterface* AccessibleRowList::childAt(int x, int y) const {
    const QAbstractItemView* list = view();
    if (!list)
        return nullptr;
    const QPoint local = list->viewport()->mapFromGlobal(QPoint(x, y));
    return rowInterface(list->indexAt(local));
}

QAccessibleInterface* AccessibleRowList::focusChild() const {
    const QAbstractItemView* list = view();
    if (!list || !list->hasFocus())
        return nullptr;
    return rowInterface(list->currentIndex());
}

void AccessibleRowList::forgetGoneRows() {
    const auto gone =
        std::stable_partition(m_rows.begin(), m_rows.end(), [](const Row& row) { return row.index.isValid(); });
    for (auto row = gone; row != m_rows.end(); ++row)
        QAccessible::deleteAccessibleInterface(row->id);
    m_rows.erase(gone, m_rows.end());
}

void AccessibleRowList::announceChanged(const QModelIndex& first, const QModelIndex& last) {
    if (!QAccessible::isActive())
        return;
    const QAbstractItemView* list = view();
    for (Row& row : m_rows) {
        if (!row.index.isValid() || row.index.row() < first.row() || row.index.row() > last.row())
            continue;
        const auto controls = m_source->rowControls(row.index);
        if (list && list->hasFocus() && list->currentIndex() == row.index)
            sayChanges(row.controls, controls);
        row.controls = controls;
        QAccessibleInterface* shown = QAccessible::accessibleInterface(row.id);
        QAccessibleEvent renamed(shown, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
        for (int control = 0; control < shown->childCount(); ++control) {
            QAccessible::State changed;
            changed.checked = true;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(shown->child(control), changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void AccessibleRowList::sayChanges(const QList<RowControlSource::Control>& before,
                                   const QList<RowControlSource::Control>& after) {
    if (before.size() != after.size())
        return;
    // Switches only: a renamed button, such as a copy mark that comes and goes, says its own outcome.
    for (qsizetype control = 0; control < after.size(); ++control) {
        const auto& now = after[control];
        if (now.kind == RowControlSource::Control::Kind::toggle && now.checked != before[control].checked)
            ScreenReader::announce(
                view(), now.name + (now.checked ? QStringLiteral(", checked") : QStringLiteral(", not checked")));
    }
}

AccessibleRowsWatcher::AccessibleRowsWatcher(AccessibleRowList& list) : m_list(list) {}

void AccessibleRowsWatcher::watch(QAbstractItemModel* model) {
    if (model == m_model)
        return;
    if (m_model)
        m_model->disconnect(this);
    m_model = model;
    if (!model)
        return;
    const auto forget = [this] { m_list.forgetGoneRows(); };
    connect(model, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(model, &QAbstractItemModel::modelReset, this, forget);
    connect(model, &QAbstractItemModel::layoutChanged, this, forget);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) { m_list.announceChanged(first, last); });
}
