#include "Pages/Composer/MappingComposer.hpp"

#include "Pages/Composer/ComposerSymbol.hpp"
#include "Pages/Composer/SequencePreview.hpp"
#include "Pages/Composer/StepCard.hpp"
#include "Pages/Composer/StepComposer.hpp"
#include "Pages/Composer/WaitEditor.hpp"
#include "ViewKit/MenuButton.hpp"
#include "ViewKit/ProductCard.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductHeading.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductMessageBox.hpp"
#include "ViewKit/ProductSectionHeading.hpp"
#include "ViewKit/ProductSymbol.hpp"
#include "ViewKit/ProminentButton.hpp"
#include "ViewKit/ScreenReader.hpp"
#include "ViewKit/SwitchToggle.hpp"
#include "ViewKit/TabOrder.hpp"

#include "Engine/VarnelModel.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QScrollArea* scrollColumn(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFocusPolicy(Qt::NoFocus); // the focused control scrolls into view
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

MappingComposer::MappingComposer(VarnelModel& model, std::optional<MappingRow> initial,
                                 std::optional<QString> preferredBundleID, bool creatingSequence,
                                 std::function<void(QUuid)> didSave, QWidget* parent)
    : ComposerSheet(parent),
      m_state(model, MappingComposerState::Inputs{.initial = std::move(initial),
                                                  .preferredBundleID = std::move(preferredBundleID),
                                                  .creatingSequence = creatingSequence,
                                                  .didSave = std::move(didSave),
                                                  .resolve = {}}) {
    setObjectName(QStringLiteral("mappingComposer"));
    setWindowTitle(m_state.heading());
    setMinimumSize(minimumSheetSize);
    resize(idealSheetSize);

    auto* heading = new ProductHeading(m_state.heading(), QString(), ComposerSymbol::iconName("square.stack"), this);
    heading->setObjectName(QStringLiteral("composerHeading"));

    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    columns->addWidget(makeActionColumn(), 1);
    columns->addWidget(makePreviewColumn(), 1);

    m_error = new ProductLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("composerError"));
    m_error->setColour(ProductPalette::error);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelComposer"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_test = new QPushButton(QStringLiteral("Test Sequence"), this);
    m_test->setObjectName(QStringLiteral("testSequence"));
    m_test->setAutoDefault(false);
    connect(m_test, &QPushButton::clicked, this, [this] { m_state.test(); });
    m_save = new ProminentButton(QStringLiteral("Save Mapping"), this);
    m_save->setObjectName(QStringLiteral("saveMapping"));
    connect(m_save, &QPushButton::clicked, this, [this] { m_state.save(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_test);
    buttons->addWidget(m_save);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);
    column->addWidget(heading);
    column->addLayout(columns, 1);
    column->addWidget(m_error);
    column->addLayout(buttons);

    connect(&m_state, &MappingComposerState::changed, this, [this] { m_refresh.request(); });
    // Queued: a sheet opens or closes after the gesture that asked for it has finished.
    connect(&m_state, &MappingComposerState::editChanged, this, &MappingComposer::showStepSheet, Qt::QueuedConnection);
    refresh();
    // Opens where the user starts: the name, not the first button of the chain.
    m_name->setFocus(Qt::OtherFocusReason);
}

QWidget* MappingComposer::makeActionColumn() {
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("actionColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* settings = new ProductCard(ProductPalette::surface, column);
    settings->setObjectName(QStringLiteral("settingsCard"));
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    m_name = new QLineEdit(settings);
    m_name->setObjectName(QStringLiteral("mappingName"));
    m_name->setPlaceholderText(QStringLiteral("Mapping name"));
    m_name->setAccessibleName(QStringLiteral("Mapping name"));
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setName(text); });
    m_address = new QLineEdit(settings);
    m_address->setObjectName(QStringLiteral("mappingAddress"));
    m_address->setPlaceholderText(QStringLiteral("/app/action"));
    m_address->setAccessibleName(QStringLiteral("OSC address"));
    m_address->setFont(ProductFont::monospaced(13));
    // Only the user's own typing counts as an edited address.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.editAddress(text); });
    m_enabled = new SwitchToggle(QString(), settings);
    m_enabled->setObjectName(QStringLiteral("mappingEnabled"));
    m_enabled->setAccessibleName(QStringLiteral("Enable mapping"));
    connect(m_enabled, &SwitchToggle::toggled, this, [this](bool on) { m_state.setEnabled(on); });
    form->addRow(new ProductLabel(QStringLiteral("Mapping name"), settings), m_name);
    form->addRow(new ProductLabel(QStringLiteral("OSC address"), settings), m_address);
    form->addRow(new ProductLabel(QStringLiteral("Enable mapping"), settings), m_enabled);
    settings->contentLayout()->addLayout(form);
    layout->addWidget(settings);

    auto* header = new QHBoxLayout;
    header->addWidget(
        new ProductSectionHeading(QStringLiteral("Actions"), ComposerSymbol::iconName("list.number"), column));
    header->addStretch(1);
    m_addAction = new QPushButton(QStringLiteral("Add Action"), column);
    m_addAction->setObjectName(QStringLiteral("addAction"));
    m_addAction->setAutoDefault(false);
    m_addAction->setIcon(ProductSymbol::icon(ComposerSymbol::iconName("plus"), ProductSymbol::Tone::text, m_addAction));
    auto* addMenu = new QMenu(m_addAction);
    addMenu->setObjectName(QStringLiteral("addActionMenu"));
    addMenu->addAction(QStringLiteral("Application or Script…"), this, [this] { m_state.addStep(false); });
    addMenu->addAction(QStringLiteral("Wait…"), this, [this] { m_state.addStep(true); });
    MenuButton::attach(m_addAction, addMenu);
    header->addWidget(m_addAction);
    layout->addLayout(header);

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("stepList"));
    m_cardList = new QVBoxLayout(list);
    m_cardList->setContentsMargins(2, 2, 2, 2);
    m_cardList->setSpacing(6);
    m_empty = new ProductLabel(QStringLiteral("Add an action to get started."), list);
    m_empty->setObjectName(QStringLiteral("emptySteps"));
    m_empty->setColour(ProductPalette::secondary);
    m_cardList->addWidget(m_empty);
    m_cardList->addStretch(1);
    auto* scroll = scrollColumn(list, column);
    scroll->setAccessibleName(QStringLiteral("Actions"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scroll, 1);
    return column;
}

QWidget* MappingComposer::makePreviewColumn() {
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("previewColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_preview = new SequencePreview;
    auto* scroll = scrollColumn(m_preview, column);
    scroll->setAccessibleName(QStringLiteral("Sequence Preview"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scroll, 1);

    m_slideRow = new QWidget(column);
    auto* row = new QHBoxLayout(m_slideRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_slide = new QLineEdit(m_slideRow);
    m_slide->setObjectName(QStringLiteral("testSlide"));
    m_slide->setPlaceholderText(QStringLiteral("Slide"));
    m_slide->setAccessibleName(QStringLiteral("Test slide number"));
    m_slide->setFixedWidth(72);
    connect(m_slide, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setSlide(text); });
    row->addWidget(new ProductLabel(QStringLiteral("Test slide number"), m_slideRow));
    row->addWidget(m_slide);
    row->addStretch(1);
    layout->addWidget(m_slideRow);
    return column;
}

void MappingComposer::showEvent(QShowEvent* event) {
    ComposerSheet::showEvent(event);
    // Once, on first showing (later calls do nothing): a new mapping for an application opens its step sheet at once.
    m_state.setUp();
}

void MappingComposer::refresh() {
    const auto& draft = m_state.draft();
    if (m_name->text() != draft.name)
        m_name->setText(draft.name);
    if (m_address->text() != draft.address)
        m_address->setText(draft.address);
    m_enabled->setChecked(draft.enabled);
    m_addAction->setEnabled(m_state.canAddStep());
    refreshCards();
    m_preview->setSteps(draft.steps);
    m_slideRow->setVisible(m_state.showsSlide());
    if (m_slide->text() != m_state.slide())
        m_slide->setText(m_state.slide());
    ScreenReader::setSpokenText(m_error, m_state.error());
    m_error->setVisible(!m_state.error().isEmpty());
    m_test->setEnabled(m_state.hasSteps());
    m_save->setEnabled(m_state.hasSteps());
    if (auto* sheet = qobject_cast<StepComposer*>(m_stepSheet.data()))
        sheet->setRefusal(m_state.edit() ? m_state.edit()->refusal : QString());
}

void MappingComposer::refreshCards() {
    const auto& steps = m_state.draft().steps;
    QSet<QUuid> present;
    for (const auto& step : steps)
        present.insert(step.id());
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        m_cardList->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        it = m_cards.erase(it);
    }
    // Cards are kept by step, so a card under a drag or with its menu open survives a refresh.
    for (qsizetype index = 0; index < steps.size(); ++index) {
        const auto& step = steps.at(index);
        StepCard* card = m_cards.value(step.id());
        if (!card) {
            card = new StepCard(m_state, step, m_cardList->parentWidget());
            m_cards.insert(step.id(), card);
        }
        card->present(step, index + 1);
        if (m_cardList->indexOf(card) != index) {
            m_cardList->removeWidget(card);
            m_cardList->insertWidget(index, card);
        }
        card->setVisible(true);
    }
    m_empty->setVisible(steps.isEmpty());
    // Cards are made after the buttons below them: Tab reads them where they stand, after Add Action.
    QWidget* last = m_addAction;
    for (StepCard* card : cards())
        last = TabOrder::chain(last, TabOrder::stops(card));
}

QList<StepCard*> MappingComposer::cards() const {
    QList<StepCard*> ordered;
    for (const auto& step : m_state.draft().steps)
        if (auto* card = m_cards.value(step.id()))
            ordered.append(card);
    return ordered;
}

void MappingComposer::showStepSheet() {
    const auto& edit = m_state.edit();
    if (m_stepSheet && (!edit || edit->id != m_stepSheetID)) {
        // Closed by the host, not by the user: no cancel follows.
        QDialog* sheet = m_stepSheet;
        m_stepSheet.clear();
        sheet->disconnect(this);
        sheet->close();
    }
    if (!edit || m_stepSheet)
        return;

    m_stepSheetID = edit->id;
    if (edit->isWait) {
        m_stepSheet = new WaitEditor(
            edit->step, [this](const SequenceStep& wait) { m_state.saveWait(wait); }, this);
    } else {
        StepComposerState::Inputs inputs;
        inputs.initial = m_state.editedRow();
        inputs.preferredBundleID = m_state.inputs().preferredBundleID;
        inputs.stepAddress = edit->stepAddress;
        if (edit->suggestsAddress)
            inputs.suggestStepAddress = [this](const QString& base) { return m_state.suggestStepAddress(base); };
        inputs.saveStep = [this](const MappingRow& row) { m_state.saveStep(row); };
        m_stepSheet = new StepComposer(m_state.model(), std::move(inputs), this);
    }
    connect(m_stepSheet, &QDialog::finished, this, [this] {
        m_stepSheet.clear();
        m_state.cancelEdit();
    });
    m_stepSheet->open();
}

void MappingComposer::reject() {
    if (!m_state.hasUnsavedWork()) {
        QDialog::reject();
        return;
    }
    if (m_discardQuestion) {
        m_discardQuestion->raise();
        return;
    }
    const QString kind = m_state.inputs().creatingSequence ? QStringLiteral("sequence") : QStringLiteral("mapping");
    auto* box = new ProductMessageBox(QMessageBox::Warning, QStringLiteral("Discard the changes to this %1?").arg(kind),
                                      QStringLiteral("Its name, address and actions are not saved."), this);
    box->setObjectName(QStringLiteral("discardQuestion"));
    box->setWindowTitle(m_state.heading());
    auto* discard = box->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("discardChanges"));
    auto* keep = box->addButton(QStringLiteral("Keep Editing"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepEditing"));
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    connect(box, &QMessageBox::finished, this, [this, box, discard] {
        if (box->clickedButton() == discard)
            QDialog::reject();
    });
    m_discardQuestion = box;
    box->open();
}

MappingComposer::~MappingComposer() {
    // The child widgets go first, while the state they report to still exists: a focused field reports its edit
    // as it goes.
    ComposerSheet::deleteChildWidgets();
}
