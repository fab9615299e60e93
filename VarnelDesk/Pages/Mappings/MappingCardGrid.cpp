#include "Pages/Mappings/MappingCardGrid.hpp"

#include "Pages/Mappings/AdaptiveGridLayout.hpp"
#include "Pages/Mappings/MappingSymbol.hpp"
#include "Pages/Mappings/State/MappingsPageState.hpp"
#include "Pages/Mappings/SymbolButton.hpp"
#include "Pages/Mappings/SymbolLabel.hpp"
#include "Pages/Mappings/WorkspaceAppCard.hpp"
#include "Pages/Mappings/WorkspaceAppIcon.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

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
    label->addLayout(texts);
    auto* chevron = new SymbolLabel(QStringLiteral("chevron.right"), 10, ProductPalette::secondary, open);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(chevron);
    label->addStretch(1);
    connect(open, &QAbstractButton::clicked, this, [this] { m_state.open(MappingScope::sequences()); });
    row->addWidget(open, 1);
    auto* newSequence = new QPushButton(QStringLiteral("New Sequence"), sequences);
    newSequence->setObjectName(QStringLiteral("newSequence"));
    newSequence->setIcon(MappingSymbol::icon(QStringLiteral("plus"), palette().color(QPalette::ButtonText)));
    newSequence->setAutoDefault(false);
    connect(newSequence, &QPushButton::clicked, this, [this] { m_state.addSequence(); });
    row->addWidget(newSequence);
    sequences->contentLayout()->addLayout(row);
    column->addWidget(sequences);

    auto* grid = new QWidget(this);
    m_grid = new AdaptiveGridLayout(minimumColumnWidth, spacing, grid);
    column->addWidget(grid);
    column->addStretch(1);

    m_addApplication = new CardOpenButton(grid);
    m_addApplication->setObjectName(QStringLiteral("addApplication"));
    m_addApplication->setAccessibleName(QStringLiteral("Add Application"));
    auto* addLayout = new QVBoxLayout(m_addApplication);
    addLayout->setContentsMargins(0, 0, 0, 0);
    auto* addCard = new ProductCard(ProductPalette::surface, m_addApplication);
    addCard->setAttribute(Qt::WA_TransparentForMouseEvents);
    addCard->setFixedHeight(WorkspaceAppCard::height);
    auto* addLine = new QHBoxLayout;
    addLine->addStretch(1);
    addLine->addWidget(new SymbolLabel(QStringLiteral("plus.circle"), 16, ProductPalette::violet, addCard));
    auto* addTitle = new ProductLabel(QStringLiteral("Add Application"), ProductFont::headline, addCard);
    addTitle->setColour(ProductPalette::violet);
    addLine->addWidget(addTitle);
    addLine->addStretch(1);
    addCard->contentLayout()->addStretch(1);
    addCard->contentLayout()->addLayout(addLine);
    addCard->contentLayout()->addStretch(1);
    addLayout->addWidget(addCard);
    connect(m_addApplication, &QAbstractButton::clicked, this, [this] { m_state.showApps(true); });
    m_grid->addWidget(m_addApplication);
}

void MappingCardGrid::refresh() {
    m_sequenceCounts->setText(m_state.sequencesCountsLine());
    const QList<WorkspaceCard> cards = m_state.cards();

    while (m_grid->count() > 0)
        delete m_grid->takeAt(0); // the items only; the widgets stay
    QHash<MappingScope, WorkspaceAppCard*> kept;
    QWidget* grid = m_grid->parentWidget();
    for (const auto& card : cards) {
        WorkspaceAppCard* view = m_cards.take(card.scope);
        if (view) {
            view->setCard(card);
        } else {
            const MappingScope scope = card.scope;
            WorkspaceAppCard::Actions actions;
            actions.open = [this, scope] { m_state.open(scope); };
            actions.addMapping = [this, scope] {
                m_state.addMapping(scope.kind() == MappingScope::Kind::application
                                       ? std::optional<QString>(scope.bundleID())
                                       : std::nullopt);
            };
            actions.favorite = [this, scope] {
                for (const auto& current : m_state.cards()) {
                    if (current.scope == scope)
                        m_state.toggleFavorite(current);
                }
            };
            actions.remove = [this, scope] {
                for (const auto& current : m_state.cards()) {
                    if (current.scope == scope)
                        m_state.askRemoveApp(current);
                }
            };
            view = new WorkspaceAppCard(card, std::move(actions), grid);
            view->show();
        }
        kept.insert(card.scope, view);
        m_grid->addWidget(view);
    }
    qDeleteAll(m_cards);
    m_cards = std::move(kept);
    m_grid->addWidget(m_addApplication);
    m_grid->invalidate();
}
