/*
 * Picks one of three pages for the state's active row: a placeholder when there is none, a card
 * refilled for each standard row, and a detail built on demand for a sequence. refresh() does all
 * the switching and takes its row from the state, so it has to run after the state changes. The
 * placeholder and the card area stay for the life of the pane, while the sequence detail comes and
 * goes.
 */
#include "Pages/Mappings/MappingDetailPane.hpp"

#include "Pages/Mappings/MappingDetailCard.hpp"
#include "Pages/Mappings/MappingSymbol.hpp"
#include "Pages/Mappings/SequenceMappingDetail.hpp"
#include "Pages/Mappings/State/MappingsPageState.hpp"
#include "ViewKit/CardScrollArea.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/SymbolView.hpp"

#include <QScrollArea>
#include <QVBoxLayout>

MappingDetailPane::MappingDetailPane(MappingsPageState& state, QWidget* parent)
    : QStackedWidget(parent), m_state(state) {
    setMinimumWidth(315);

    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QStringLiteral("detailPlaceholder"));
    auto* placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setSpacing(7);
    placeholder->addStretch(1);
    placeholder->addWidget(MappingSymbol::view(QStringLiteral("arrow.left.arrow.right"), 22,
                                               ProductSymbol::Tone::secondary, m_placeholder),
                           0, Qt::AlignHCenter);
    placeholder->addWidget(new ProductLabel(QStringLiteral("Select a mapping"), ProductFont::headline, m_placeholder),
                           0, Qt::AlignHCenter);
    auto* hint = new ProductLabel(QStringLiteral("Edit or test the action here."), m_placeholder);
    hint->setColour(ProductPalette::secondary);
    placeholder->addWidget(hint, 0, Qt::AlignHCenter);
    placeholder->addStretch(1);
    addWidget(m_placeholder);

    m_card = new MappingDetailCard(m_state);
    auto* scroll = new CardScrollArea(m_card, this);
    scroll->setObjectName(QStringLiteral("detailCardArea"));
    // The card is as tall as its content and scrolls inside itself when the pane is shorter.
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(5, 0, 1, 0);
    column->addWidget(scroll);
    m_cardArea = holder;
    addWidget(m_cardArea);
}

void MappingDetailPane::refresh() {
    const auto row = m_state.activeRow();
    // A sequence's detail lives while that sequence is shown: going to any other row (or none) drops its slide.
    if (m_sequence && (!row || m_sequence->sequenceID() != row->id())) {
        // Deleting a page also takes it out of the stack, and one of the branches below then sets
        // the right current page. The pointer must be cleared with it, as the next refresh tests
        // it and sequenceDetail() hands it out.
        delete m_sequence;
        m_sequence = nullptr;
    }
    if (!row) {
        setCurrentWidget(m_placeholder);
        return;
    }
    if (row->sequence()) {
        if (m_sequence) {
            // The same sequence is updated in place, so the slide it is on survives a refresh.
            m_sequence->setRow(*row);
        } else {
            m_sequence = new SequenceMappingDetail(m_state, *row, this);
            addWidget(m_sequence);
        }
        setCurrentWidget(m_sequence);
        return;
    }
    m_card->setRow(*row);
    setCurrentWidget(m_cardArea);
}
