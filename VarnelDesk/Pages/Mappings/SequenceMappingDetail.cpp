/*
 * Builds the card and the step preview for one sequence row and keeps them in line with it. The
 * constructor creates the widgets once and ends in setRow, which fills in the texts and decides
 * which lines and actions are available; later changes to the same sequence need setRow alone. The
 * button and menu handlers read m_row when they run, so they act on the row last set, and they
 * hand the work to the page state. refreshTest decides whether the test may run, after setRow and
 * after each change of the slide field.
 */
#include "Pages/Mappings/SequenceMappingDetail.hpp"

#include "Pages/Composer/SequencePreview.hpp"
#include "Pages/Mappings/MappingSymbol.hpp"
#include "Pages/Mappings/State/MappingsPageState.hpp"
#include "Pages/Mappings/SymbolButton.hpp"
#include "ViewKit/MenuButton.hpp"
#include "ViewKit/ProductCard.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProminentButton.hpp"
#include "ViewKit/SelectableText.hpp"
#include "ViewKit/SymbolView.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SequenceMappingDetail::SequenceMappingDetail(MappingsPageState& state, const MappingRow& row, QWidget* parent)
    : QWidget(parent), m_state(state), m_row(row) {
    setObjectName(QStringLiteral("sequenceDetail"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // the focused control scrolls into view
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(5, 0, 5, 0);
    column->setSpacing(12);
    // Qt wants the content to have its layout before setWidget, or the content stays invisible.
    // The scroll area owns the content from here on.
    scroll->setWidget(content);

    auto* card = new ProductCard(ProductPalette::surface, content);
    auto* header = new QHBoxLayout;
    m_name = new SelectableText(ProductFont::title3, card);
    m_name->setObjectName(QStringLiteral("sequenceName"));
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    header->addWidget(m_name, 1);
    auto* options = new SymbolButton(QStringLiteral("ellipsis.circle"), QString(), card);
    options->setObjectName(QStringLiteral("sequenceOptions"));
    options->setAccessibleName(QStringLiteral("Sequence options"));
    auto* menu = new QMenu(options);
    m_copy = menu->addAction(QStringLiteral("Copy OSC Address"), this, [this] { m_state.copy(m_row); });
    m_copy->setObjectName(QStringLiteral("sequenceCopyAction"));
    m_duplicate = menu->addAction(QStringLiteral("Duplicate"), this, [this] { m_state.duplicate(m_row); });
    m_duplicate->setObjectName(QStringLiteral("sequenceDuplicateAction"));
    menu->addSeparator();
    // Nothing is deleted yet: askDelete keeps the row and requests the confirmation, and the row
    // goes only with confirmDelete.
    menu->addAction(QStringLiteral("Delete"), this, [this] { m_state.askDelete(m_row); })
        ->setObjectName(QStringLiteral("sequenceDeleteAction"));
    MenuButton::attach(options, menu);
    header->addWidget(options, 0, Qt::AlignTop);
    card->contentLayout()->addLayout(header);

    m_address = new SelectableText(card);
    m_address->setObjectName(QStringLiteral("sequenceAddress"));
    m_address->setFont(ProductFont::monospaced(12));
    card->contentLayout()->addWidget(m_address);

    auto* statusLine = new QHBoxLayout;
    statusLine->addWidget(new ProductLabel(QStringLiteral("Status"), card));
    statusLine->addStretch(1);
    m_enabled = new ProductLabel(QString(), card);
    m_enabled->setObjectName(QStringLiteral("sequenceStatus"));
    statusLine->addWidget(m_enabled);
    card->contentLayout()->addLayout(statusLine);

    // The symbol and the text sit in one widget, so hiding that widget takes both away and leaves
    // no empty line in the card.
    m_warningLine = new QWidget(card);
    auto* warning = new QHBoxLayout(m_warningLine);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->addWidget(
        MappingSymbol::view(QStringLiteral("exclamationmark.triangle"), 10, ProductSymbol::Tone::warning, card));
    m_warning = new ProductLabel(QString(), ProductFont::caption, m_warningLine);
    m_warning->setObjectName(QStringLiteral("sequenceWarning"));
    m_warning->setColour(ProductPalette::warning);
    warning->addWidget(m_warning, 1);
    card->contentLayout()->addWidget(m_warningLine);

    m_slideLine = new QWidget(card);
    auto* slide = new QHBoxLayout(m_slideLine);
    slide->setContentsMargins(0, 0, 0, 0);
    slide->addWidget(new ProductLabel(QStringLiteral("Test slide number"), m_slideLine));
    slide->addStretch(1);
    m_slide = new QLineEdit(m_slideLine);
    m_slide->setObjectName(QStringLiteral("testSlide"));
    m_slide->setPlaceholderText(QStringLiteral("Slide"));
    m_slide->setAccessibleName(QStringLiteral("Test slide number"));
    m_slide->setFixedWidth(72);
    slide->addWidget(m_slide);
    card->contentLayout()->addWidget(m_slideLine);
    // refreshTest uses m_test, which is created further down, so the field must not be given a
    // text before that.
    connect(m_slide, &QLineEdit::textChanged, this, &SequenceMappingDetail::refreshTest);

    auto* buttons = new QHBoxLayout;
    auto* edit = new ProminentButton(QStringLiteral("Edit"), card);
    edit->setObjectName(QStringLiteral("sequenceEdit"));
    edit->setAutoDefault(false);
    connect(edit, &QPushButton::clicked, this, [this] { m_state.edit(m_row); });
    m_test = new QPushButton(QStringLiteral("Test Sequence"), card);
    m_test->setObjectName(QStringLiteral("sequenceTest"));
    m_test->setAutoDefault(false);
    // The number is read at the click with the same parser that refreshTest uses, so the button
    // and the test agree on what counts as a slide number.
    connect(m_test, &QPushButton::clicked, this,
            [this] { m_state.testSequence(m_row, Mapping::slideNumber(m_slide->text())); });
    buttons->addWidget(edit);
    buttons->addWidget(m_test);
    buttons->addStretch(1);
    card->contentLayout()->addLayout(buttons);
    column->addWidget(card);

    // The steps in run order, read only.
    m_preview = new SequencePreview(content);
    m_preview->setObjectName(QStringLiteral("sequencePreview"));
    column->addWidget(m_preview);
    // Takes up the spare height, so that a short sequence stays at the top.
    column->addStretch(1);

    // Comes last because setRow writes to widgets from all parts above, m_test and m_preview
    // included.
    setRow(row);
}

// The row must be a sequence: the pointer from sequence() is dereferenced without a check, here
// and in refreshTest. The text of the slide field is left alone, so a number typed for a test
// outlives a refresh of the same sequence.
void SequenceMappingDetail::setRow(const MappingRow& row) {
    m_row = row;
    const SequenceMapping& sequence = *row.sequence();
    m_name->setText(sequence.name);
    m_address->setText(sequence.address);
    m_copy->setEnabled(!sequence.address.isEmpty());
    // Off once the show holds as many sequences as VarnelSettings::mappingLimit allows; the page
    // state counts them.
    m_duplicate->setEnabled(!m_state.duplicateRefusal(row));
    m_enabled->setText(sequence.enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    const QString status = m_state.rowStatus(row);
    m_warning->setText(status);
    // A sequence that is merely disabled shows no warning, since the status line above already
    // says so.
    m_warningLine->setVisible(MappingsPageState::isWarningStatus(status));
    m_slideLine->setVisible(sequence.hasDynamicSlide());

    m_preview->setSteps(sequence.steps);
    // The new row may have gained a slide step or lost its approval without any change in the
    // field, so the button is worked out again.
    refreshTest();
}

// An unapproved sequence cannot be tested, whatever the field holds. An approved one without a
// slide step is ready at once, and one with such a step waits until slideNumber gets a number from
// the text.
void SequenceMappingDetail::refreshTest() {
    const SequenceMapping& sequence = *m_row.sequence();
    const bool needsSlide = sequence.hasDynamicSlide();
    m_test->setEnabled(!sequence.unapproved() && (!needsSlide || Mapping::slideNumber(m_slide->text())));
}
