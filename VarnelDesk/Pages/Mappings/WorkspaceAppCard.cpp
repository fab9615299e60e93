/*
 * Lays out one application card once, in the constructor, and from then on only changes its
 * contents. The constructor ends with display and setCard leads to the same method, so first and
 * later values take one path. Clicks on the summary, the options menu and the add button run the
 * matching callback in m_actions, if one was given. The card shows the outcome only when setCard
 * brings a new value.
 */
#include "Pages/Mappings/WorkspaceAppCard.hpp"

#include "Pages/Mappings/MappingSymbol.hpp"
#include "Pages/Mappings/SymbolButton.hpp"
#include "Pages/Mappings/WorkspaceAppIcon.hpp"
#include "ViewKit/FocusRing.hpp"
#include "ViewKit/MenuButton.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/SymbolView.hpp"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>

CardOpenButton::CardOpenButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

// The layout placed inside the button gives its size. Without one it falls back to 100 by 34, as
// high as the card's icon.
QSize CardOpenButton::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize(100, 34);
}
// The lower limit is the layout's minimum, not its hint, so the summary may become narrower than
// its texts would like.
QSize CardOpenButton::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize(0, 34);
}

// Draws only the focus frame, since the child widgets paint the summary themselves. Without focus,
// or while FocusRing shows no rings, nothing is drawn.
void CardOpenButton::paintEvent(QPaintEvent*) {
    if (!hasFocus() || !FocusRing::isShown())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

namespace {
// A line of the card's summary: one line, shortened with "…" in a narrow card; the button under it takes the clicks.
ProductLabel* transparentLabel(ProductFont::Style style, QWidget* parent) {
    auto* label = new ProductLabel(QString(), style, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setElideMode(Qt::ElideRight);
    return label;
}
} // namespace

WorkspaceAppCard::WorkspaceAppCard(const WorkspaceCard& card, Actions actions, QWidget* parent)
    : ProductCard(ProductPalette::surface, parent), m_card(card), m_actions(std::move(actions)) {
    setFixedHeight(height);
    setObjectName(QStringLiteral("workspaceCard"));

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    m_open = new CardOpenButton(this);
    m_open->setObjectName(QStringLiteral("openCard"));
    // Constructed with the button as parent, this becomes its layout(), which the two size hints
    // read.
    auto* label = new QHBoxLayout(m_open);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(9);
    m_icon = new WorkspaceAppIcon(card.location, card.scope, 34, m_open);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = transparentLabel(ProductFont::headline, m_open);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    // Keeps a name with angle brackets in it from being read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_counts = transparentLabel(ProductFont::caption, m_open);
    m_counts->setObjectName(QStringLiteral("cardCounts"));
    m_counts->setColour(ProductPalette::secondary);
    // A favourite is marked beside its name; the options button stays the same on every card.
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(5);
    titleLine->addWidget(m_title);
    m_favoriteMark = MappingSymbol::view(QStringLiteral("star.fill"), 12, ProductSymbol::Tone::accent, m_open);
    m_favoriteMark->setObjectName(QStringLiteral("favoriteMark"));
    m_favoriteMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_favoriteMark->setToolTip(QStringLiteral("Favorite"));
    titleLine->addWidget(m_favoriteMark, 0, Qt::AlignVCenter);
    // Takes the spare width, so the star stays beside the name instead of drifting to the far end.
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    texts->addWidget(m_counts);
    label->addLayout(texts, 1);
    auto* chevron = MappingSymbol::view(QStringLiteral("chevron.right"), 10, ProductSymbol::Tone::secondary, m_open);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(chevron, 0, Qt::AlignVCenter);
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so each callback is checked before use and a
        // missing one makes the click do nothing.
        if (m_actions.open)
            m_actions.open();
    });
    top->addWidget(m_open, 1, Qt::AlignTop);

    m_options = new SymbolButton(QStringLiteral("ellipsis.circle"), QString(), this);
    m_options->setObjectName(QStringLiteral("cardOptions"));
    m_options->setToolTip(QStringLiteral("Options"));
    // Cards without options keep its room, so every card's chevron stands in the same place.
    QSizePolicy keepRoom = m_options->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_options->setSizePolicy(keepRoom);
    auto* menu = new QMenu(m_options);
    // The text stays empty here because display words it after card.favorite; the action is kept
    // in a member for that.
    m_favorite = menu->addAction(QString(), this, [this] {
        if (m_actions.favorite)
            m_actions.favorite();
    });
    m_favorite->setObjectName(QStringLiteral("favoriteAction"));
    auto* remove = menu->addAction(QStringLiteral("Remove Application Card"), this, [this] {
        if (m_actions.remove)
            m_actions.remove();
    });
    remove->setObjectName(QStringLiteral("removeCardAction"));
    MenuButton::attach(m_options, menu);
    top->addWidget(m_options, 0, Qt::AlignTop);
    contentLayout()->addLayout(top);

    auto* attention = new QHBoxLayout;
    attention->setSpacing(4);
    m_attentionSymbol =
        MappingSymbol::view(QStringLiteral("exclamationmark.triangle"), 10, ProductSymbol::Tone::warning, this);
    m_attention = new ProductLabel(QString(), ProductFont::caption, this);
    m_attention->setObjectName(QStringLiteral("cardAttention"));
    m_attention->setElideMode(Qt::ElideRight);
    m_attention->setColour(ProductPalette::warning);
    attention->addWidget(m_attentionSymbol);
    attention->addWidget(m_attention, 1);
    auto* attentionLine = new QWidget(this);
    // The line takes its 14 pixels even when display hides the symbol and empties the text, so the
    // add button below does not move when attention comes or goes.
    attentionLine->setFixedHeight(14);
    attentionLine->setLayout(attention);
    attention->setContentsMargins(0, 0, 0, 0);
    contentLayout()->addWidget(attentionLine);

    m_addMapping = new SymbolButton(QStringLiteral("plus"), QStringLiteral("Add Mapping"), this);
    m_addMapping->setObjectName(QStringLiteral("cardAddMapping"));
    connect(m_addMapping, &QToolButton::clicked, this, [this] {
        if (m_actions.addMapping)
            m_actions.addMapping();
    });
    contentLayout()->addWidget(m_addMapping, 0, Qt::AlignLeft);
    contentLayout()->addStretch(1);

    // Called directly, since setCard would find the card equal to m_card, already set in the
    // initializer list, and leave the labels empty.
    display(card);
}

void WorkspaceAppCard::setCard(const WorkspaceCard& card) {
    if (card != m_card)
        display(card);
}

// Sets each part that depends on the card, including what must be hidden or emptied, so nothing of
// the previous card remains. Anything new that the card shows has to be set here too.
void WorkspaceAppCard::display(const WorkspaceCard& card) {
    m_card = card;
    m_icon->setCard(card.location, card.scope);
    m_title->setText(card.title);
    m_open->setAccessibleName(card.title);
    m_counts->setText(mappingCountsLine(card.count, card.enabled));
    // Cards of the other kinds get no options menu, so they offer neither removal nor the
    // favourite action. The star follows card.favorite whatever the kind.
    const bool application = card.scope.kind() == MappingScope::Kind::application;
    m_options->setVisible(application);
    m_favoriteMark->setVisible(card.favorite);
    // The options button has no text of its own to read out, so its accessible name is built from
    // the title: "Notes" gives "Notes options".
    m_options->setAccessibleName(card.title + QStringLiteral(" options"));
    m_favorite->setText(card.favorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"));
    m_attentionSymbol->setVisible(card.attention.has_value());
    // Without attention the label stays visible with an empty text; only its symbol is hidden.
    m_attention->setText(card.attention.value_or(QString()));
    m_addMapping->setAccessibleName(QStringLiteral("Add Mapping for ") + card.title);
}
