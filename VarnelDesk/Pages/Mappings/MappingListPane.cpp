#include "Pages/Mappings/MappingListPane.hpp"

#include "Pages/Mappings/MappingRowView.hpp"
#include "Pages/Mappings/State/MappingsPageState.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QEvent>
#include <QListWidget>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int idRole = Qt::UserRole;
}

MappingListPane::MappingListPane(MappingsPageState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setMinimumWidth(225);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("mappingList"));
    m_list->setAccessibleName(QStringLiteral("Mappings"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUniformItemSizes(false);
    layout->addWidget(m_list);
    applySelectionColours();

    m_empty = new ProductLabel(QString(), m_list->viewport());
    m_empty->setObjectName(QStringLiteral("emptyListText"));
    m_empty->setColour(ProductPalette::secondary);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->setWordWrap(true);
    m_list->viewport()->installEventFilter(this);

    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_applying)
            return;
        const auto items = m_list->selectedItems();
        m_state.choose(items.isEmpty() ? std::nullopt : std::optional<QUuid>(items.first()->data(idRole).toUuid()));
    });
    connect(&m_state, &MappingsPageState::scrollToSelectionRequested, this, [this] {
        // After the list has taken the new rows.
        QTimer::singleShot(0, this, &MappingListPane::scrollToSelection);
    });
}

void MappingListPane::rebuild(const QList<QUuid>& order) {
    m_applying = true;
    m_list->clear();
    m_items.clear();
    const QList<MappingRow> rows = m_state.rows();
    for (const auto& row : rows) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(idRole, row.id());
        auto* view = new MappingRowView(m_state, row);
        m_list->setItemWidget(item, view);
        item->setSizeHint(QSize(0, view->sizeHint().height()));
        m_items.insert(row.id(), item);
    }
    m_order = order;
    m_applying = false;
}

void MappingListPane::refresh() {
    const QList<MappingRow> rows = m_state.rows();
    QList<QUuid> order;
    order.reserve(rows.size());
    for (const auto& row : rows)
        order.append(row.id());
    if (order != m_order) {
        rebuild(order);
    } else {
        for (const auto& row : rows) {
            auto* view = static_cast<MappingRowView*>(m_list->itemWidget(m_items.value(row.id())));
            view->setRow(row);
            m_items.value(row.id())->setSizeHint(QSize(0, view->sizeHint().height()));
        }
    }

    QSet<QUuid> shown;
    for (const auto& row : m_state.filtered())
        shown.insert(row.id());
    m_applying = true;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        it.value()->setHidden(!shown.contains(it.key()));
    const auto selected = m_state.selected();
    QListWidgetItem* selectedItem = selected && shown.contains(*selected) ? m_items.value(*selected) : nullptr;
    if (selectedItem) {
        if (!selectedItem->isSelected())
            m_list->setCurrentItem(selectedItem);
    } else {
        m_list->clearSelection();
    }
    m_applying = false;

    m_empty->setText(m_state.emptyListText());
    m_empty->setVisible(shown.isEmpty());
    m_empty->setGeometry(m_list->viewport()->rect());
}

MappingRowView* MappingListPane::rowView(const QUuid& id) const {
    auto* item = m_items.value(id);
    if (!item || item->isHidden())
        return nullptr;
    return static_cast<MappingRowView*>(m_list->itemWidget(item));
}

QList<QUuid> MappingListPane::shownRows() const {
    QList<QUuid> ids;
    for (int i = 0; i < m_list->count(); ++i) {
        if (!m_list->item(i)->isHidden())
            ids.append(m_list->item(i)->data(idRole).toUuid());
    }
    return ids;
}

void MappingListPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_empty->setGeometry(m_list->viewport()->rect());
}

bool MappingListPane::eventFilter(QObject* watched, QEvent* event) {
    // The text over an empty list stays centred on the viewport as it resizes.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        m_empty->setGeometry(m_list->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}

void MappingListPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applySelectionColours();
}

void MappingListPane::applySelectionColours() {
    // A light selection keeps the rows' own text colours readable on it, in both schemes.
    QPalette colours = m_list->palette();
    const QColor selection = ProductPalette::color(ProductPalette::selection, palette());
    colours.setColor(QPalette::Active, QPalette::Highlight, selection);
    colours.setColor(QPalette::Inactive, QPalette::Highlight, selection);
    colours.setColor(QPalette::Base, ProductPalette::color(ProductPalette::surface, palette()));
    m_list->setPalette(colours);
}

void MappingListPane::scrollToSelection() {
    const auto selected = m_state.selected();
    if (!selected)
        return;
    if (auto* item = m_items.value(*selected); item && !item->isHidden())
        m_list->scrollToItem(item, QAbstractItemView::EnsureVisible);
}
