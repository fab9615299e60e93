/*
 * Builds the activity page and keeps its list, details and buttons in step with the model's
 * records and the user's filters. The model's signals only request a refresh, which m_refresh
 * merges with others, while a changed filter is shown at once through refilter(). Both ways end in
 * refresh(), which filters the records into m_shown, hands them to the list model and restores the
 * selection by id. m_state holds the filters and the selected id, and the widgets follow it. Code
 * that changes the list's selection itself sets m_syncingSelection meanwhile, so
 * selectionChanged() reacts to the user alone.
 */
#include "Pages/Activity/ProductActivity.hpp"

#include "Pages/Activity/ActivityDetailsCard.hpp"
#include "Pages/Activity/ActivityListDelegate.hpp"
#include "Pages/Activity/State/ActivityListModel.hpp"
#include "Pages/Mappings/SymbolButton.hpp"

#include "ViewKit/CardScrollArea.hpp"
#include "ViewKit/CopyButton.hpp"
#include "ViewKit/ProductAccessibility.hpp"
#include "ViewKit/ProductCard.hpp"
#include "ViewKit/ProductHeading.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductSymbol.hpp"
#include "ViewKit/RowControlSource.hpp"
#include "ViewKit/ScreenReader.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "ViewKit/State/ProductSection.hpp"
#include "ViewKit/SymbolView.hpp"

#include "Engine/VarnelModel.hpp"
#include "Platform/Clipboard.hpp"
#include "Platform/Platform.hpp"

#include <QBoxLayout>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// Used for the page's margins and taken off twice in arrange() to find the content's width, so
// both must keep using the same value.
constexpr int pagePadding = 22;
constexpr int splitSpacing = 12;
constexpr int stackedSpacing = 10;

} // namespace

namespace {

// The list of cues and log lines, whose section titles readers take as headings. Its rows paint no controls.
class ActivityListView final : public QListView, public RowControlSource {
public:
    explicit ActivityListView(QWidget* parent) : QListView(parent) { ProductAccessibility::install(); }

    QList<Control> rowControls(const QModelIndex&) const override { return {}; }
    void activateRowControl(const QModelIndex&, int) override {}
    bool isHeadingRow(const QModelIndex& index) const override {
        return index.data(ActivityListModel::kindRole).value<ActivityListModel::Kind>() ==
               ActivityListModel::Kind::section;
    }

protected:
    // A cue's row offers its address to copy, from the mouse over the row or the Menu key on the current one; nothing
    // on the page changes the model but Clear Log, so a mapping is not made from here.
    void contextMenuEvent(QContextMenuEvent* event) override {
        const bool mouse = event->reason() == QContextMenuEvent::Mouse;
        // The Menu key acts on the current row, wherever the mouse happens to be. A click below
        // the last row gives an invalid index, which ends here without a menu.
        const QModelIndex index = mouse ? indexAt(event->pos()) : currentIndex();
        const auto* rows = qobject_cast<const ActivityListModel*>(model());
        if (!rows || !index.isValid() || index.row() >= rows->rowCount())
            return;
        const auto address = ActivityListModel::copyableAddress(rows->item(index.row()));
        if (!address)
            return;
        // popup() returns at once, so the menu has to outlive this call; it deletes itself on
        // closing. The action holds its own copy of the address, because the rows may change while
        // the menu is open.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* copy = menu->addAction(QStringLiteral("Copy OSC Address"), this, [this, copied = *address] {
            if (platform().clipboard().copyText(copied))
                ScreenReader::announce(this, QStringLiteral("Copied %1").arg(copied));
        });
        copy->setObjectName(QStringLiteral("copyCueAddress"));
        // For the keyboard the menu opens at the middle of the current row, whose rectangle is in
        // viewport coordinates and must be mapped from there.
        menu->popup(mouse ? event->globalPos() : viewport()->mapToGlobal(visualRect(index).center()));
        event->accept();
    }
    // Entering the list lands on an entry, the selected one where there is one, never on a section title: that is
    // the row a reader names and the arrow keys start from.
    void focusInEvent(QFocusEvent* event) override {
        // Focus by mouse is left alone, since the press itself picks the row. A current row that
        // is already an entry is kept too.
        if (event->reason() != Qt::MouseFocusReason && (!currentIndex().isValid() || isHeadingRow(currentIndex()))) {
            const QModelIndexList selected = selectionModel()->selectedIndexes();
            QModelIndex entry = selected.isEmpty() ? QModelIndex() : selected.first();
            // Runs only when nothing is selected, and stops at the first row that is not a title.
            // In a list without entries the index stays invalid and the current row is not
            // touched.
            for (int row = 0; !entry.isValid() && row < model()->rowCount(); ++row)
                if (!isHeadingRow(model()->index(row, 0)))
                    entry = model()->index(row, 0);
            // NoUpdate moves the current row without selecting it, so merely tabbing into the list
            // opens no details.
            if (entry.isValid())
                selectionModel()->setCurrentIndex(entry, QItemSelectionModel::NoUpdate);
        }
        // Comes last because the base class picks a current row of its own when there is none, and
        // that could be a section title.
        QListView::focusInEvent(event);
    }
};

} // namespace

// The copied text is filtered from the model's records when it is asked for, not taken from
// m_shown, so it includes lines still waiting for the next refresh. m_contentLayout starts without
// a parent and gets its owner from setLayout() below.
ProductActivity::ProductActivity(VarnelModel& model, QWidget* parent)
    : QWidget(parent), m_model(model),
      m_mode(new SegmentedControl({QStringLiteral("Operations"), QStringLiteral("Diagnostics")}, this)),
      m_copy(new CopyButton(
          QStringLiteral("Copy Results"),
          [this] { return m_state.exportText(m_state.shown(m_model.log(), m_model.cues())); }, false, this)),
      m_clear(new QPushButton(QStringLiteral("Clear Log"), this)), m_search(new QLineEdit(this)),
      m_level(new QComboBox(this)), m_content(new QWidget(this)),
      m_contentLayout(new QBoxLayout(QBoxLayout::TopToBottom)), m_list(new ActivityListView(this)),
      m_listModel(new ActivityListModel(this)), m_empty(new ProductLabel({}, this)), m_details(new ActivityDetailsCard),
      m_detailsScroll(new CardScrollArea(m_details, this)) {
    setObjectName(QStringLiteral("productActivity"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    page->setSpacing(12);
    page->addWidget(
        new ProductHeading(QStringLiteral("Activity"), QString(), symbolName(ProductSection::activity), this));

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(10);
    m_mode->setObjectName(QStringLiteral("activityMode"));
    m_mode->setAccessibleName(QStringLiteral("Activity view"));
    m_mode->setCurrentIndex(0);
    toolbar->addWidget(m_mode);
    toolbar->addStretch(1);
    m_copy->setObjectName(QStringLiteral("copyResults"));
    toolbar->addWidget(m_copy);
    m_clear->setObjectName(QStringLiteral("clearLog"));
    m_clear->setAutoDefault(false);
    toolbar->addWidget(m_clear);
    page->addLayout(toolbar);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new SymbolView(QStringLiteral("edit-find"), 14, ProductSymbol::Tone::secondary, this));
    m_search->setObjectName(QStringLiteral("activitySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search activity"));
    m_search->setAccessibleName(QStringLiteral("Search activity"));
    filters->addWidget(m_search, 1);
    // The same clear button as the Mappings search, inside the field at its end and only while there is text.
    m_clearSearch = new SymbolButton(QStringLiteral("xmark.circle"), QString(), ProductSymbol::Tone::secondary, this);
    m_clearSearch->setObjectName(QStringLiteral("clearActivitySearch"));
    m_clearSearch->setAccessibleName(QStringLiteral("Clear Search"));
    m_clearSearch->setToolTip(QStringLiteral("Clear Search"));
    m_clearSearch->hide();
    auto* insideSearch = new QHBoxLayout(m_search);
    insideSearch->setContentsMargins(0, 0, 4, 0);
    insideSearch->addStretch(1);
    insideSearch->addWidget(m_clearSearch);
    // Reserves the button's width plus the 4 pixels of the inner layout's right margin, so long
    // text never runs beneath it: a button 20 wide reserves 24. The space is kept while the button
    // is hidden, so the text does not shift when it appears.
    m_search->setTextMargins(0, 0, m_clearSearch->sizeHint().width() + 4, 0);
    auto* levelLabel = new QLabel(QStringLiteral("Level"), this);
    levelLabel->setBuddy(m_level);
    filters->addWidget(levelLabel);
    m_level->setObjectName(QStringLiteral("activityLevel"));
    m_level->setAccessibleName(QStringLiteral("Level"));
    // Carries no item data, unlike the levels after it; the handler below reads the missing value
    // as no level filter.
    m_level->addItem(QStringLiteral("All levels"));
    for (const auto severity : allActivitySeverities)
        m_level->addItem(rawValue(severity), int(severity));
    m_level->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filters->addWidget(m_level);
    page->addLayout(filters);

    // The list's panel, with the empty-state text over it.
    auto* panel = new ProductCard(ProductPalette::surface, m_content);
    panel->setObjectName(QStringLiteral("activityPanel"));
    panel->contentLayout()->setContentsMargins(2, 4, 2, 4);
    auto* overlay = new QGridLayout;
    overlay->setContentsMargins(0, 0, 0, 0);
    m_list->setObjectName(QStringLiteral("activityList"));
    // Not "Activity": the sidebar's row has that name, and focus in either must be told apart.
    m_list->setAccessibleName(QStringLiteral("Cues and log lines"));
    m_list->setModel(m_listModel);
    // A view does not take ownership of its delegate, so the list is also made its parent.
    m_list->setItemDelegate(new ActivityListDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list fills its own viewport with the panel's colour: a redraw of its rows (a flood of cues asks for one
    // every frame) then leaves the panel's rounded outline and the scroll bar beneath alone.
    m_list->viewport()->setAutoFillBackground(true);
    m_list->setAutoFillBackground(false);
    ProductPalette::fillWithSurface(*m_list, palette());
    m_list->setParent(panel);
    overlay->addWidget(m_list, 0, 0);
    m_empty->setObjectName(QStringLiteral("activityEmpty"));
    m_empty->setParent(panel);
    m_empty->setColour(ProductPalette::secondary);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Shares the grid cell with the list and joins the panel after it, so the text lies on top.
    // Being transparent to the mouse, it lets clicks and scrolling through to the list.
    overlay->addWidget(m_empty, 0, 0, Qt::AlignCenter);
    panel->contentLayout()->addLayout(overlay, 1);

    m_detailsScroll->setObjectName(QStringLiteral("activityDetailsScroll"));
    m_detailsScroll->setParent(m_content);
    m_detailsScroll->hide();

    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->addWidget(panel, 1);
    m_contentLayout->addWidget(m_detailsScroll, 0);
    m_content->setLayout(m_contentLayout);
    page->addWidget(m_content, 1);

    // The filter controls are connected only now that they are filled: adding the first level
    // already makes the combo box report a new index, which would start a refresh on a half-built
    // page.
    connect(m_mode, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        m_state.setDiagnostics(index == 1);
        refilter();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clearSearch->setVisible(!text.isEmpty());
        m_state.setQuery(text);
        refilter();
    });
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        // Clearing emits textChanged, so the handler above hides this button and refilters. Focus
        // then goes back to the field, ready for new text.
        m_search->clear();
        m_search->setFocus(Qt::OtherFocusReason);
    });
    connect(m_level, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant value = m_level->itemData(index);
        m_state.setSeverity(value.isValid() ? std::optional(ActivitySeverity(value.toInt())) : std::nullopt);
        refilter();
    });
    connect(m_clear, &QPushButton::clicked, this, [this] { ActivityPageState::clearLog(m_model); });
    // Has to follow setModel(), which gives the list a new selection model; a connection made
    // earlier would miss its changes.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ProductActivity::selectionChanged);
    connect(m_details, &ActivityDetailsCard::closeRequested, this, [this] {
        // The state is emptied first and the list's own signal is ignored, so the details are
        // updated once, by the call at the end.
        m_state.setSelected(std::nullopt);
        m_syncingSelection = true;
        m_list->clearSelection();
        m_syncingSelection = false;
        updateDetails();
    });
    connect(&m_model, &VarnelModel::logChanged, this, [this] { m_refresh.request(Change::log); });
    connect(&m_model, &VarnelModel::cuesChanged, this, [this] { m_refresh.request(Change::cues); });

    // Called directly rather than requested, so the page is already filled when the constructor
    // returns.
    refresh(CoalescedRefresh<Change>::everything);
}

void ProductActivity::refreshNow() {
    m_refresh.flush();
}

void ProductActivity::refilter() {
    // The request has to come first, since flush() runs only what is pending.
    m_refresh.request(Change::filters);
    m_refresh.flush();
}

void ProductActivity::startAfresh() {
    m_state.reset();
    {
        // The controls follow the state without reporting back; one refresh below shows it.
        const QSignalBlocker mode(m_mode);
        const QSignalBlocker search(m_search);
        const QSignalBlocker level(m_level);
        m_mode->setCurrentIndex(0);
        m_search->clear();
        m_level->setCurrentIndex(0);
    }
    // Done by hand, because the blocked textChanged signal would otherwise have hidden it.
    m_clearSearch->hide();
    m_syncingSelection = true;
    m_list->clearSelection();
    m_syncingSelection = false;
    refilter();
    // Scrolls only after refilter() has put the unfiltered rows in place.
    m_list->scrollToTop();
}

void ProductActivity::refresh(CoalescedRefresh<Change>::Changes changes) {
    const auto& log = m_model.log();
    const auto& cues = m_model.cues();
    // A new line leaves the shown cues as they were, and a cue's change the shown lines.
    const bool filters = changes.testFlag(Change::filters);
    if (filters || changes.testFlag(Change::cues))
        m_shown.cues = m_state.shownCues(cues);
    if (filters || changes.testFlag(Change::log))
        m_shown.rows = m_state.shownRows(log);

    // Replacing the rows can change the list's selection. Without the flag, selectionChanged()
    // would take that for the user's choice and overwrite the id that is looked up next.
    m_syncingSelection = true;
    m_listModel->setShown(m_state, m_shown);
    if (m_state.selected()) {
        // The row is found again by id, as new entries may have moved it. A negative row means the
        // entry is not in the list, and then nothing is selected here.
        const int row = m_listModel->rowOf(*m_state.selected());
        if (row >= 0)
            m_list->selectionModel()->select(m_listModel->index(row), QItemSelectionModel::ClearAndSelect);
    }
    m_syncingSelection = false;

    const auto empty = m_state.emptyText(m_shown, log, cues);
    m_empty->setText(empty.value_or(QString()));
    m_empty->setVisible(empty.has_value());
    // Copying depends on what is shown and clearing on the whole records, so a filter can affect
    // the first button but not the second.
    m_copy->setEnabled(ActivityPageState::canCopy(m_shown));
    m_clear->setEnabled(ActivityPageState::canClear(log, cues));
    updateDetails();
}

// In single selection the front row is the only one. Its id is stored rather than its row number,
// so the choice survives rows being added or removed.
void ProductActivity::selectionChanged() {
    if (m_syncingSelection)
        return;
    const auto rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        m_state.setSelected(std::nullopt);
    else
        m_state.setSelected(rows.front().data(ActivityListModel::idRole).toUuid());
    updateDetails();
}

// A cue is looked for before a log line. If neither is found the card keeps its last content, and
// hasDetails() alone decides whether it is visible.
void ProductActivity::updateDetails() {
    if (const auto cue = m_state.selectedCue(m_shown))
        m_details->showCue(*cue);
    else if (const auto line = m_state.selectedLogLine(m_shown))
        m_details->showLogLine(*line);
    m_detailsScroll->setVisible(m_state.hasDetails(m_shown));
    arrange();
}

// The list's fill is set from the page's palette, so it has to be set again when that changes,
// such as on a switch between light and dark.
void ProductActivity::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        ProductPalette::fillWithSurface(*m_list, palette());
}

void ProductActivity::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Chooses between details beside the list and details below it, from the page's width without its
// margins: a page 900 wide leaves 856. It runs after each resize and each update of the details.
void ProductActivity::arrange() {
    const int available = width() - 2 * pagePadding;
    m_split = ActivityPageState::usesSplit(available);
    if (m_split) {
        m_contentLayout->setDirection(QBoxLayout::LeftToRight);
        m_contentLayout->setSpacing(splitSpacing);
        // The details get what remains after the gap and the list's minimum, so 856 leaves 844
        // less listMinimumWidth, held between the two details limits. The list takes the rest
        // through its stretch. If too little remains, the details keep their minimum and the list
        // gives way.
        const int details = std::clamp(available - splitSpacing - ActivityPageState::listMinimumWidth,
                                       ActivityPageState::detailsMinimumWidth, ActivityPageState::detailsIdealWidth);
        // Lifts the height limit that the stacked arrangement sets, so the details can fill the
        // whole height.
        m_detailsScroll->setMinimumHeight(0);
        m_detailsScroll->setMaximumHeight(QWIDGETSIZE_MAX);
        m_detailsScroll->setFixedWidth(details);
    } else {
        m_contentLayout->setDirection(QBoxLayout::TopToBottom);
        m_contentLayout->setSpacing(stackedSpacing);
        // setFixedWidth() sets both the minimum and the maximum, so both are released here;
        // otherwise the details would keep their split width below the list.
        m_detailsScroll->setMinimumWidth(0);
        m_detailsScroll->setMaximumWidth(QWIDGETSIZE_MAX);
        m_detailsScroll->setMaximumHeight(ActivityPageState::stackedDetailsMaximumHeight);
    }
}
