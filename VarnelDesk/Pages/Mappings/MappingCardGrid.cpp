#include "Pages/Mappings/MappingCardGrid.hpp"

#include "Pages/Mappings/MappingSymbol.hpp"
#include "Pages/Mappings/State/MappingsPageState.hpp"
#include "Pages/Mappings/SymbolButton.hpp"
#include "Pages/Mappings/WorkspaceAppCard.hpp"
#include "Pages/Mappings/WorkspaceAppIcon.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/SymbolView.hpp"
#include "ViewKit/TabOrder.hpp"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int cellHeight = WorkspaceAppCard::height;

// The grid's cells: a widget as high as its rows of cards need at its width, whose cards the grid places itself.
class CardCells final : public QWidget {
public:
    CardCells(const int& cells, QWidget* parent) : QWidget(parent), m_cells(cells) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return CardGridGeometry{width, m_cells}.height(); }
    QSize sizeHint() const override {
        const int width = 2 * MappingCardGrid::minimumColumnWidth + MappingCardGrid::spacing;
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {MappingCardGrid::minimumColumnWidth, 0}; }

private:
    const int& m_cells;
};

} // namespace

int CardGridGeometry::columns() const {
    return std::max(1, (width + MappingCardGrid::spacing) /
                           (MappingCardGrid::minimumColumnWidth + MappingCardGrid::spacing));
}

int CardGridGeometry::height() const {
    if (cells <= 0)
        return 0;
    const int rows = (cells + columns() - 1) / columns();
    return rows * (cellHeight + MappingCardGrid::spacing) - MappingCardGrid::spacing;
}

QRect CardGridGeometry::cell(int index) const {
    const int count = columns();
    const int columnWidth =
        std::max(MappingCardGrid::minimumColumnWidth, (width - (count - 1) * MappingCardGrid::spacing) / count);
    const int column = index % count;
    const int row = index / count;
    return {column * (columnWidth + MappingCardGrid::spacing), row * (cellHeight + MappingCardGrid::spacing),
            columnWidth, cellHeight};
}

std::pair<int, int> CardGridGeometry::cellsMeeting(int top, int bottom) const {
    const int pitch = cellHeight + MappingCardGrid::spacing;
    const int firstRow = std::max(0, top / pitch);
    const int lastRow = std::max(-1, (bottom - 1) / pitch);
    return {std::min(cells, firstRow * columns()), std::min(cells, (lastRow + 1) * columns())};
}

MappingCardGrid::MappingCardGrid(MappingsPageState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(spacing);

    auto* sequences = new ProductCard(ProductPalette::surface, this);
    sequences->setObjectName(QStringLiteral("sequencesCard"));
    sequences->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout;
    auto* open = new CardOpenButton(sequences);
    open->setObjectName(QStringLiteral("openSequences"));
    open->setAccessibleName(QStringLiteral("Sequences"));
    auto* label = new QHBoxLayout(open);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(11);
    auto* icon = new WorkspaceAppIcon(std::nullopt, MappingScope::sequences(), 34, open);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = new ProductLabel(QStringLiteral("Sequences"), ProductFont::headline, open);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sequenceCounts = new ProductLabel(QString(), ProductFont::caption, open);
    m_sequenceCounts->setObjectName(QStringLiteral("sequenceCounts"));
    m_sequenceCounts->setColour(ProductPalette::secondary);
    m_sequenceCounts->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    texts->addWidget(m_sequenceCounts);
    // The chevron at the end of what opens the sequences, as on every application card.
    label->addLayout(texts, 1);
    auto* chevron = MappingSymbol::view(QStringLiteral("chevron.right"), 10, ProductSymbol::Tone::secondary, open);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(chevron);
    connect(open, &QAbstractButton::clicked, this, [this] { m_state.open(MappingScope::sequences()); });
    row->addWidget(open, 1);
    auto* newSequence = new QPushButton(QStringLiteral("New Sequence"), sequences);
    m_newSequence = newSequence;
    newSequence->setObjectName(QStringLiteral("newSequence"));
    newSequence->setIcon(MappingSymbol::icon(QStringLiteral("plus"), ProductSymbol::Tone::text, newSequence));
    newSequence->setAutoDefault(false);
    connect(newSequence, &QPushButton::clicked, this, [this] { m_state.addSequence(); });
    row->addWidget(newSequence);
    sequences->contentLayout()->addLayout(row);
    column->addWidget(sequences);

    m_cells = new CardCells(m_cellCount, this);
    column->addWidget(m_cells);
    column->addStretch(1);

    m_addApplication = new CardOpenButton(m_cells);
    m_addApplication->setObjectName(QStringLiteral("addApplication"));
    m_addApplication->setAccessibleName(QStringLiteral("Add Application"));
    auto* addLayout = new QVBoxLayout(m_addApplication);
    addLayout->setContentsMargins(0, 0, 0, 0);
    auto* addCard = new ProductCard(ProductPalette::surface, m_addApplication);
    addCard->setAttribute(Qt::WA_TransparentForMouseEvents);
    addCard->setFixedHeight(WorkspaceAppCard::height);
    auto* addLine = new QHBoxLayout;
    addLine->addStretch(1);
    addLine->addWidget(MappingSymbol::view(QStringLiteral("plus.circle"), 16, ProductSymbol::Tone::accent, addCard));
    auto* addTitle = new ProductLabel(QStringLiteral("Add Application"), ProductFont::headline, addCard);
    addTitle->setColour(ProductPalette::violet);
    addLine->addWidget(addTitle);
    addLine->addStretch(1);
    addCard->contentLayout()->addStretch(1);
    addCard->contentLayout()->addLayout(addLine);
    addCard->contentLayout()->addStretch(1);
    addLayout->addWidget(addCard);
    connect(m_addApplication, &QAbstractButton::clicked, this, [this] { m_state.showApps(true); });
}

void MappingCardGrid::refresh() {
    m_sequenceCounts->setText(m_state.sequencesCountsLine());
    m_cards = m_state.cards();
    // Cards that went lose their widget; the others keep theirs.
    QSet<MappingScope> scopes;
    for (const auto& card : std::as_const(m_cards))
        scopes.insert(card.scope);
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (scopes.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = m_views.erase(it);
        }
    }
    m_cellCount = int(m_cards.size()) + 1;
    m_cells->updateGeometry();
    placeCards();
}

int MappingCardGrid::columns() const {
    return CardGridGeometry{m_cells->width(), m_cellCount}.columns();
}

WorkspaceAppCard* MappingCardGrid::makeCard(const WorkspaceCard& card) {
    const MappingScope scope = card.scope;
    WorkspaceAppCard::Actions actions;
    actions.open = [this, scope] { m_state.open(scope); };
    actions.addMapping = [this, scope] {
        m_state.addMapping(scope.kind() == MappingScope::Kind::application ? std::optional<QString>(scope.bundleID())
                                                                           : std::nullopt);
    };
    // The card as the grid shows it now, as its actions take it.
    const auto current = [this, scope]() -> const WorkspaceCard* {
        const auto found = std::find_if(m_cards.cbegin(), m_cards.cend(),
                                        [&](const WorkspaceCard& card) { return card.scope == scope; });
        return found == m_cards.cend() ? nullptr : &*found;
    };
    actions.favorite = [this, current] {
        if (const auto* card = current())
            m_state.toggleFavorite(*card);
    };
    actions.remove = [this, current] {
        if (const auto* card = current())
            m_state.askRemoveApp(*card);
    };
    auto* view = new WorkspaceAppCard(card, std::move(actions), m_cells);
    view->show();
    return view;
}

void MappingCardGrid::placeCards() {
    const CardGridGeometry grid{m_cells->width(), m_cellCount};
    // The part of the cells the scroll area shows, and as much again above and below.
    QRect shown = m_cells->rect();
    if (auto* viewport = parentWidget())
        shown = QRect(m_cells->mapFrom(viewport, QPoint(0, 0)), viewport->size());
    const auto [first, end] = grid.cellsMeeting(shown.top() - shown.height(), shown.bottom() + 1 + shown.height());

    QWidget* focus = QApplication::focusWidget();
    for (auto it = m_views.begin(); it != m_views.end();) {
        const qsizetype index = std::find_if(m_cards.cbegin(), m_cards.cend(),
                                             [&](const WorkspaceCard& card) { return card.scope == it.key(); }) -
                                m_cards.cbegin();
        const bool near = index >= first && index < end;
        if (!near && !(focus && it.value()->isAncestorOf(focus))) {
            delete it.value();
            it = m_views.erase(it);
            continue;
        }
        ++it;
    }
    for (int index = first; index < end && index < m_cards.size(); ++index) {
        const WorkspaceCard& card = m_cards[index];
        WorkspaceAppCard*& view = m_views[card.scope];
        if (view)
            view->setCard(card);
        else
            view = makeCard(card);
        view->setGeometry(grid.cell(index));
    }
    // A focused card kept out of view stays where its cell is.
    for (qsizetype index = 0; index < m_cards.size(); ++index) {
        if (index < first || index >= end) {
            if (auto* view = m_views.value(m_cards[index].scope))
                view->setGeometry(grid.cell(int(index)));
        }
    }
    m_addApplication->setGeometry(grid.cell(m_cellCount - 1));
    orderTabStops();
}

void MappingCardGrid::orderTabStops() {
    QList<QWidget*> stops;
    for (const auto& card : std::as_const(m_cards)) {
        if (const auto* view = m_views.value(card.scope))
            stops.append(TabOrder::stops(view));
    }
    stops.append(m_addApplication);
    TabOrder::chain(m_newSequence, stops);
}

void MappingCardGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The scroll area's viewport: a taller one shows more cards.
    if (parentWidget() != m_watchedViewport) {
        if (m_watchedViewport)
            m_watchedViewport->removeEventFilter(this);
        m_watchedViewport = parentWidget();
        if (m_watchedViewport)
            m_watchedViewport->installEventFilter(this);
    }
    placeCards();
}

void MappingCardGrid::moveEvent(QMoveEvent* event) {
    // The scroll area scrolls by moving the grid.
    QWidget::moveEvent(event);
    placeCards();
}

void MappingCardGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCards();
}

bool MappingCardGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedViewport && event->type() == QEvent::Resize)
        placeCards();
    return QWidget::eventFilter(watched, event);
}
