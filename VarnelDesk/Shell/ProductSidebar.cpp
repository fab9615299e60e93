/*
 * Draws the list of sections and turns a choice in it into sectionChosen. Each row stores its
 * section, from which the delegate takes the symbol and title, while the row number indexes
 * allProductSections. A selection made by assistive technology is turned into a change of the
 * current row, so that it leaves by the same signal as a click. While setSection() runs,
 * m_updating keeps the program's own changes from being announced as the user's.
 */
#include "Shell/ProductSidebar.hpp"

#include "ViewKit/BrandTile.hpp"
#include "ViewKit/FocusRing.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QEvent>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int sectionRole = Qt::UserRole + 1;

// Rows with their symbol and title; the chosen one on a selection pill.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {160, 32}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto section = static_cast<ProductSection>(index.data(sectionRole).toInt());
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette& palette = option.palette;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // For an item rect of 195 × 32 at (0, 0) the pill spans x 8 to 187 and y 1 to 31. The
        // symbol then starts at (18, 8) and the text at x 43, which is 8 + 10 + 16 + 9.
        const QRectF row = QRectF(option.rect).adjusted(8, 1, -8, -1);
        if (selected) {
            QPainterPath pill;
            pill.addRoundedRect(row, 8, 8);
            painter->fillPath(pill, ProductPalette::color(ProductPalette::selection, palette));
        } else if (option.state.testFlag(QStyle::State_MouseOver)) {
            QPainterPath pill;
            pill.addRoundedRect(row, 8, 8);
            QColor hover = ProductPalette::color(ProductPalette::selection, palette);
            hover.setAlphaF(0.45f);
            painter->fillPath(pill, hover);
        }
        if (option.state.testFlag(QStyle::State_HasFocus) && FocusRing::isShown())
            FocusRing::paint(*painter, row, palette, 8);
        const QColor foreground =
            selected ? ProductPalette::color(ProductPalette::violet, palette) : palette.color(QPalette::WindowText);
        const QPixmap symbol =
            ProductSymbol::pixmap(symbolName(section), QSize(16, 16),
                                  selected ? foreground : ProductPalette::color(ProductPalette::violet, palette),
                                  painter->device()->devicePixelRatioF());
        const int symbolLeft = int(row.left()) + 10;
        painter->drawPixmap(symbolLeft, int(row.center().y()) - 8, symbol);
        QFont font = ProductFont::font(selected ? ProductFont::headline : ProductFont::body);
        painter->setFont(font);
        painter->setPen(foreground);
        const QRectF text = row.adjusted(10 + 16 + 9, 0, -6, 0);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, title(section));
        painter->restore();
    }
};

// A row is always chosen once one was: a click below the rows or a Ctrl+click on the chosen row keeps it.
class SidebarList final : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // The base class decides first, and the two outcomes that would leave no row chosen become
    // NoUpdate. clearSelection() does not ask here, so setSection() can still empty the selection.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override {
        const auto command = QListWidget::selectionCommand(index, event);
        if (!index.isValid() || command.testFlag(QItemSelectionModel::Deselect))
            return QItemSelectionModel::NoUpdate;
        return command;
    }
};

} // namespace

ProductSidebar::ProductSidebar(QWidget* parent) : QWidget(parent), m_list(new SidebarList(this)) {
    setObjectName(QStringLiteral("sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* brand = new QVBoxLayout;
    brand->setContentsMargins(16, 10, 16, 10);
    auto* tile = new BrandTile(68, this);
    tile->setObjectName(QStringLiteral("brandTile"));
    brand->addWidget(tile, 0, Qt::AlignLeft);
    column->addLayout(brand);

    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setAccessibleName(QStringLiteral("Sections"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setItemDelegate(new SidebarDelegate(m_list));
    m_list->setMouseTracking(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the list nor its viewport fills its background, so the surface colour painted in
    // paintEvent() shows between and below the rows.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setSpacing(1);
    // Filled before the signals are connected, so building the list announces nothing.
    // setSection() uses a section's enum value as its row, so allProductSections must keep the
    // order of those values, counted from 0.
    for (ProductSection section : allProductSections) {
        // The delegate draws the title from the section itself; the item's text serves
        // accessibility and type-to-find.
        auto* item = new QListWidgetItem(title(section), m_list);
        item->setData(sectionRole, static_cast<int>(section));
    }
    column->addWidget(m_list, 1);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_updating)
            return;
        emit sectionChosen(row < 0 ? std::nullopt : std::optional(allProductSections[std::size_t(row)]));
    });
    // Assistive technology selects a row through the selection itself (a reader's activate, the bus's selection):
    // that switches the page as a click does, and unselecting the chosen row keeps it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { followSelection(); });
}

// Brings the current row into line with the selection. With row 0 current and row 2 selected from
// outside, setCurrentRow(2) makes currentRowChanged emit the section at index 2. Once the two
// agree, a nested call finds nothing to move, which ends the recursion.
void ProductSidebar::followSelection() {
    if (m_updating)
        return;
    const int current = m_list->currentRow();
    for (const QModelIndex& selected : m_list->selectionModel()->selectedIndexes()) {
        if (selected.row() != current) {
            m_list->setCurrentRow(selected.row(), QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    // A reader's toggle clears the selection before it selects its row: the chosen row comes back only if no
    // other was selected meanwhile.
    if (current >= 0 && !m_list->selectionModel()->hasSelection())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again because this runs from the event loop: by then another row may be
                // selected, or setSection() may have cleared the current row, and neither may be
                // undone.
                if (!m_updating && m_list->currentRow() >= 0 && !m_list->selectionModel()->hasSelection())
                    m_list->setCurrentRow(m_list->currentRow(), QItemSelectionModel::ClearAndSelect);
            },
            Qt::QueuedConnection);
}

// Marks a row without emitting sectionChosen. The flag covers both handlers; without it, clearing
// the list would look to followSelection() like a user's unselecting.
void ProductSidebar::setSection(std::optional<ProductSection> section) {
    m_updating = true;
    if (section) {
        m_list->setCurrentRow(int(*section));
    } else {
        // Both go: the current row, which followSelection() would otherwise restore from, and the
        // selection, which draws the pill.
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
    }
    m_updating = false;
}

// The current row and the selection can differ for a moment, for instance after a reader's toggle
// has cleared the selection, so a row counts as chosen when it is both current and selected.
std::optional<ProductSection> ProductSidebar::section() const {
    const int row = m_list->currentRow();
    if (row < 0 || !m_list->item(row)->isSelected())
        return std::nullopt;
    return allProductSections[std::size_t(row)];
}

void ProductSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ProductPalette::color(ProductPalette::surface, palette()));
    painter.setPen(ProductPalette::color(ProductPalette::border, palette()));
    // QRect's right edge is its last pixel column, so at a width of 195 the border is drawn at x
    // 194, inside the widget.
    painter.drawLine(rect().topRight(), rect().bottomRight());
}

void ProductSidebar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The delegate looks its colours up at each paint, so a repaint is enough to take on the new
    // palette.
    if (event->type() == QEvent::PaletteChange)
        m_list->viewport()->update();
}
