#include "Pages/Composer/StepComposer.hpp"

#include "Pages/Builder/GuidedBuilderView.hpp"
#include "Pages/Composer/ComposerSymbol.hpp"
#include "Pages/Composer/LocalScriptEditor.hpp"
#include "ViewKit/LinkButton.hpp"
#include "ViewKit/ProductCard.hpp"
#include "ViewKit/ProductHeading.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QPushButton* pushButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

} // namespace

StepComposer::StepComposer(VarnelModel& model, StepComposerState::Inputs inputs, QWidget* parent)
    : ComposerSheet(parent), m_state(model, std::move(inputs)), m_layers(new QStackedLayout),
      m_refusal(new ProductLabel(QString(), this)) {
    setObjectName(QStringLiteral("stepComposer"));
    setWindowTitle(m_state.heading());
    setMinimumSize(560, 420);
    // Room for the longest action form (Go to Slide: its source, slide, name and address) without scrolling.
    resize(680, 640);

    auto* heading = new ProductHeading(m_state.heading(), QString(), ComposerSymbol::iconName("bolt"), this);
    auto* top = new QHBoxLayout;
    top->addWidget(heading, 1);

    m_layers->setStackingMode(QStackedLayout::StackAll);
    if (m_state.hasBuilder()) {
        m_builderLayer = makeBuilderLayer();
        m_layers->addWidget(m_builderLayer);
    }

    m_refusal->setObjectName(QStringLiteral("stepRefusal"));
    m_refusal->setColour(ProductPalette::error);
    m_refusal->setWordWrap(true);
    m_refusal->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);
    column->addLayout(top);
    column->addLayout(m_layers, 1);
    column->addWidget(m_refusal);

    connect(&m_state, &StepComposerState::changed, this, &StepComposer::refresh);
    m_state.show();
    refresh();
}

QWidget* StepComposer::makeBuilderLayer() {
    auto* layer = new QWidget(this);
    layer->setObjectName(QStringLiteral("builderLayer"));
    auto* column = new QVBoxLayout(layer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The guided builder makes every step but a script; what it finishes goes to the host like a script does.
    const StepComposerState::Inputs& inputs = m_state.inputs();
    GuidedBuilderView::Options options;
    options.initial = inputs.initial;
    options.preferredBundleID = inputs.preferredBundleID;
    options.stepAddress = inputs.stepAddress;
    options.suggestStepAddress = inputs.suggestStepAddress;
    auto* builder = new GuidedBuilderView(m_state.model(), std::move(options), layer);
    builder->setObjectName(QStringLiteral("guidedBuilder"));
    connect(builder, &GuidedBuilderView::stepFinished, this, [this](const MappingRow& row) {
        if (m_state.inputs().saveStep)
            m_state.inputs().saveStep(row);
    });
    connect(builder, &GuidedBuilderView::reviewScriptRequested, this,
            [this](const LocalAction& script) { m_state.reviewScript(script); });
    connect(builder, &GuidedBuilderView::cancelled, this, &QDialog::reject);
    column->addWidget(builder, 1);

    if (m_state.offersCustomScript()) {
        auto* custom = pushButton(QStringLiteral("Custom Script…"), QStringLiteral("customScript"), layer);
        custom->setIcon(ProductSymbol::icon(ComposerSymbol::iconName("terminal"), ProductSymbol::Tone::text, custom));
        connect(custom, &QPushButton::clicked, this, [this] { m_state.customScript(); });
        builder->addLeadingButton(custom);
    }
    return layer;
}

QWidget* StepComposer::makeScriptLayer() {
    auto* layer = new QWidget(this);
    layer->setObjectName(QStringLiteral("scriptLayer"));
    layer->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(layer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The card takes the layer's height; the source scrolls inside its own field, so the buttons never leave the card.
    auto* card = new ProductCard(ProductPalette::surface, layer);
    card->setObjectName(QStringLiteral("scriptCard"));
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* editor = new LocalScriptEditor(*m_state.scriptEditor(), card);
    editor->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    card->contentLayout()->addWidget(editor, 1);
    column->addWidget(card, 1);

    // One row at the bottom, as the builder's: the way back on the left, Cancel on the right.
    auto* buttons = new QHBoxLayout;
    if (m_state.offersBackToBuilder()) {
        auto* back = new LinkButton(QStringLiteral("Back to App Actions"), layer);
        back->setObjectName(QStringLiteral("backToBuilder"));
        connect(back, &QPushButton::clicked, this, [this] { m_state.backToBuilder(); });
        buttons->addWidget(back);
    }
    buttons->addStretch(1);
    auto* cancel = pushButton(QStringLiteral("Cancel"), QStringLiteral("cancelStep"), layer);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    return layer;
}

void StepComposer::setRefusal(const QString& text) {
    m_refusal->setText(text);
    m_refusal->setVisible(!text.isEmpty());
}

void StepComposer::refresh() {
    const bool writing = m_state.scriptEditor() != nullptr;
    if (writing && !m_scriptLayer) {
        m_scriptLayer = makeScriptLayer();
        m_layers->addWidget(m_scriptLayer);
        m_layers->setCurrentWidget(m_scriptLayer);
    } else if (!writing && m_scriptLayer) {
        // The editor's state goes with the script; the widget follows it.
        m_layers->removeWidget(m_scriptLayer);
        m_scriptLayer->hide();
        m_scriptLayer->deleteLater();
        m_scriptLayer.clear();
    }
    if (m_builderLayer) {
        // Kept with all its state, but out of sight, clicks, keys and accessibility.
        m_builderLayer->setVisible(!writing);
        if (!writing)
            m_layers->setCurrentWidget(m_builderLayer);
    }
}

StepComposer::~StepComposer() {
    // The child widgets go first, while the state they report to still exists: a focused field reports its edit
    // as it goes.
    ComposerSheet::deleteChildWidgets();
}
