#include "Pages/Mappings/MappingDetailCard.hpp"

#include "Pages/Mappings/State/MappingsPageState.hpp"
#include "Platform/Platform.hpp"
#include "Platform/SyntheticKeyboard.hpp"
#include "ViewKit/CopyButton.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductStyle.hpp"
#include "ViewKit/ProminentButton.hpp"
#include "ViewKit/ScriptSourceView.hpp"
#include "ViewKit/SelectableText.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

QPushButton* button(const QString& title, const char* name, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

// A label on the leading side and its value on the trailing side, as the next row of `lines`; a value too long for
// the line wraps or is shortened with "…", never widening the card. Answers the label.
ProductLabel* addValueLine(QGridLayout& lines, const QString& label, QWidget* value) {
    const int row = lines.rowCount();
    auto* name = new ProductLabel(label, value->parentWidget());
    lines.addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
    if (auto* text = qobject_cast<ProductLabel*>(value)) {
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        text->setElideMode(Qt::ElideRight);
    }
    lines.addWidget(value, row, 1);
    return name;
}

// A longer script scrolls inside its own view, below the buttons' reach no more than this.
constexpr int shownScriptLines = 12;

} // namespace

MappingDetailCard::MappingDetailCard(MappingsPageState& state, QWidget* parent)
    : ProductCard(ProductPalette::surface, parent), m_state(state) {
    setObjectName(QStringLiteral("mappingDetail"));
    auto* column = contentLayout();
    // A shortcut reads as the layout prints it: a new layout redraws that line only.
    m_layoutChanges = platform().syntheticKeyboard().layoutChanged().subscribe([this] {
        if (m_row && m_row->showsShortcut())
            m_parameters->setText(m_row->parameters().value_or(QString()));
    });

    // A title may be one long word: it wraps anywhere rather than widen the card.
    m_title = new SelectableText(ProductFont::title3, this);
    m_title->setObjectName(QStringLiteral("detailTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    column->addWidget(m_title);

    auto* actions = new QHBoxLayout;
    m_copy = new CopyButton(QStringLiteral("Copy Address"), QString(), this);
    m_copy->setObjectName(QStringLiteral("detailCopy"));
    m_copy->setAutoDefault(false);
    actions->addWidget(m_copy);
    actions->addStretch(1);
    // Apart from the others and in the error colour: it removes the mapping.
    auto* remove = button(QStringLiteral("Delete"), "detailDelete", this);
    ProductStyle::setButtonRole(remove, ProductStyle::ButtonRole::destructive);
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_row)
            m_state.askDelete(*m_row);
    });
    actions->addWidget(remove);
    column->addLayout(actions);

    // A rule as light as the card's outline.
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    // The lines sit in one grid of the card's own, so a wrapped address resizes the card in one pass.
    auto* lines = new QGridLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setHorizontalSpacing(12);
    lines->setVerticalSpacing(column->spacing());
    lines->setColumnStretch(1, 1);
    // The address is a block of its own under its label, left-aligned, breaking after "/" and "-" where it must.
    m_address = new SelectableText(this);
    m_address->setObjectName(QStringLiteral("detailAddress"));
    m_address->setFont(ProductFont::monospaced(12));
    m_address->setBreaksAtSeparators(true);
    lines->addWidget(new ProductLabel(QStringLiteral("OSC address"), this), 0, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    lines->addWidget(m_address, 1, 0, 1, 2);
    m_action = new ProductLabel(QString(), this);
    m_action->setObjectName(QStringLiteral("detailAction"));
    addValueLine(*lines, QStringLiteral("Action"), m_action);
    m_application = new ProductLabel(QString(), this);
    m_application->setObjectName(QStringLiteral("detailApplication"));
    m_applicationLabel = addValueLine(*lines, QStringLiteral("Application"), m_application);
    m_status = new ProductLabel(QString(), this);
    m_status->setObjectName(QStringLiteral("detailStatus"));
    addValueLine(*lines, QStringLiteral("Status"), m_status);
    column->addLayout(lines);

    m_parametersHeading = new ProductLabel(QStringLiteral("Parameters"), ProductFont::headline, this);
    column->addWidget(m_parametersHeading);
    m_parameters = new SelectableText(this);
    m_parameters->setObjectName(QStringLiteral("detailParameters"));
    column->addWidget(m_parameters);
    // A script shows as the approval does: monospaced, every hidden character named where it stands.
    m_source = new ScriptSourceView(this);
    m_source->setObjectName(QStringLiteral("detailSource"));
    column->addWidget(m_source);

    auto* buttons = new QHBoxLayout;
    auto* edit = new ProminentButton(QStringLiteral("Edit"), this);
    edit->setObjectName(QStringLiteral("detailEdit"));
    auto* test = button(QStringLiteral("Test Action"), "detailTest", this);
    auto* duplicate = button(QStringLiteral("Duplicate"), "detailDuplicate", this);
    m_duplicate = duplicate;
    connect(edit, &QPushButton::clicked, this, [this] {
        if (m_row)
            m_state.edit(*m_row);
    });
    connect(test, &QPushButton::clicked, this, [this] {
        if (m_row)
            m_state.test(*m_row);
    });
    connect(duplicate, &QPushButton::clicked, this, [this] {
        if (m_row)
            m_state.duplicate(*m_row);
    });
    buttons->addWidget(edit);
    buttons->addWidget(test);
    buttons->addWidget(duplicate);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_duplicateRefusal = new ProductLabel(QString(), ProductFont::callout, this);
    m_duplicateRefusal->setObjectName(QStringLiteral("duplicateRefusal"));
    m_duplicateRefusal->setColour(ProductPalette::secondary);
    m_duplicateRefusal->setWordWrap(true);
    m_duplicateRefusal->hide();
    column->addWidget(m_duplicateRefusal);
}

void MappingDetailCard::setRow(const MappingRow& row) {
    m_row = row;
    m_title->setText(row.title());
    m_copy->setValue(row.address());
    m_address->setText(row.address());
    m_action->setText(row.actionTitle());
    m_application->setText(m_state.appName(row));
    m_applicationLabel->setVisible(!m_state.isGrouped());
    m_application->setVisible(!m_state.isGrouped());
    m_status->setText(m_state.rowStatus(row));
    const auto parameters = row.parameters();
    m_parametersHeading->setVisible(parameters.has_value());
    const LocalAction* script = row.local();
    m_parameters->setVisible(parameters.has_value() && !script);
    m_parameters->setText(script ? QString() : parameters.value_or(QString()));
    m_source->setVisible(script != nullptr);
    m_source->setSource(script ? script->source() : QString());
    m_source->fitLines(shownScriptLines);
    // At the limit the reason stands under the button it disables, where a keyboard user reaches it too.
    const auto refusal = m_state.duplicateRefusal(row);
    m_duplicate->setEnabled(!refusal);
    m_duplicate->setToolTip(refusal.value_or(QString()));
    m_duplicate->setAccessibleDescription(refusal.value_or(QString()));
    m_duplicateRefusal->setText(refusal.value_or(QString()));
    m_duplicateRefusal->setVisible(refusal.has_value());
}
