#include "Pages/Mappings/MappingDetailCard.hpp"

#include "Pages/Composer/ProminentButton.hpp"
#include "Pages/Mappings/State/MappingsPageState.hpp"
#include "ViewKit/CopyButton.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

QPushButton* button(const QString& title, const char* name, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

// A label on the leading side and its value on the trailing side.
QWidget* valueLine(const QString& label, ProductLabel* value, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ProductLabel(label, line));
    layout->addStretch(1);
    value->setParent(line);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(value);
    return line;
}

} // namespace

MappingDetailCard::MappingDetailCard(MappingsPageState& state, QWidget* parent)
    : ProductCard(ProductPalette::surface, parent), m_state(state) {
    setObjectName(QStringLiteral("mappingDetail"));
    auto* column = contentLayout();

    m_title = new ProductLabel(QString(), ProductFont::title3, this);
    m_title->setObjectName(QStringLiteral("detailTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setWordWrap(true);
    column->addWidget(m_title);

    auto* actions = new QHBoxLayout;
    m_copy = new CopyButton(QStringLiteral("Copy Address"), QString(), this);
    m_copy->setObjectName(QStringLiteral("detailCopy"));
    m_copy->setAutoDefault(false);
    actions->addWidget(m_copy);
    auto* remove = button(QStringLiteral("Delete"), "detailDelete", this);
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_row)
            m_state.askDelete(*m_row);
    });
    actions->addWidget(remove);
    actions->addStretch(1);
    column->addLayout(actions);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    m_address = new ProductLabel(QString(), this);
    m_address->setObjectName(QStringLiteral("detailAddress"));
    m_address->setFont(ProductFont::monospaced(12));
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(valueLine(QStringLiteral("OSC address"), m_address, this));
    m_action = new ProductLabel(QString(), this);
    m_action->setObjectName(QStringLiteral("detailAction"));
    column->addWidget(valueLine(QStringLiteral("Action"), m_action, this));
    m_application = new ProductLabel(QString(), this);
    m_application->setObjectName(QStringLiteral("detailApplication"));
    m_applicationLine = valueLine(QStringLiteral("Application"), m_application, this);
    column->addWidget(m_applicationLine);
    m_status = new ProductLabel(QString(), this);
    m_status->setObjectName(QStringLiteral("detailStatus"));
    column->addWidget(valueLine(QStringLiteral("Status"), m_status, this));

    m_parametersHeading = new ProductLabel(QStringLiteral("Parameters"), ProductFont::headline, this);
    column->addWidget(m_parametersHeading);
    m_parameters = new ProductLabel(QString(), this);
    m_parameters->setObjectName(QStringLiteral("detailParameters"));
    m_parameters->setWordWrap(true);
    m_parameters->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_parameters);

    auto* buttons = new QHBoxLayout;
    auto* edit = new ProminentButton(QStringLiteral("Edit"), this);
    edit->setObjectName(QStringLiteral("detailEdit"));
    auto* test = button(QStringLiteral("Test Action"), "detailTest", this);
    auto* duplicate = button(QStringLiteral("Duplicate"), "detailDuplicate", this);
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
}

void MappingDetailCard::setRow(const MappingRow& row) {
    m_row = row;
    m_title->setText(row.title());
    m_copy->setValue(row.address());
    m_address->setText(row.address());
    m_action->setText(row.actionTitle());
    m_application->setText(m_state.appName(row));
    m_applicationLine->setVisible(!m_state.isGrouped());
    m_status->setText(m_state.rowStatus(row));
    const auto parameters = row.parameters();
    m_parametersHeading->setVisible(parameters.has_value());
    m_parameters->setVisible(parameters.has_value());
    m_parameters->setText(parameters.value_or(QString()));
}
