#include "Pages/Composer/ScriptApprovalDialog.hpp"

#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProminentButton.hpp"
#include "ViewKit/ScriptSourceView.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ScriptApprovalDialog::ScriptApprovalDialog(const LocalAction& script, const QString& title, const QString& message,
                                           const QString& approveTitle, QWidget* parent)
    : ComposerSheet(parent), m_source(new ScriptSourceView(this)) {
    setObjectName(QStringLiteral("scriptApproval"));
    setWindowTitle(title);
    setMinimumWidth(460);

    // Linux window managers may hide a sheet's title, so it is written in the dialog too.
    auto* heading = new ProductLabel(title, ProductFont::title3, this);
    heading->setObjectName(QStringLiteral("approvalTitle"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* text = new ProductLabel(message, this);
    text->setObjectName(QStringLiteral("approvalMessage"));
    text->setWordWrap(true);
    auto* subject = new ProductLabel(script.name() + QStringLiteral(" · ") + script.address() + QStringLiteral(" · ") +
                                         ::title(script.language()),
                                     ProductFont::caption, this);
    subject->setObjectName(QStringLiteral("approvalSubject"));
    subject->setColour(ProductPalette::secondary);

    m_source->setObjectName(QStringLiteral("approvalSource"));
    m_source->setSource(script.source());
    m_source->setMinimumHeight(120);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelApproval"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* approve = new ProminentButton(approveTitle, this);
    approve->setObjectName(QStringLiteral("approveScript"));
    connect(approve, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(approve);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(10);
    column->addWidget(heading);
    column->addWidget(text);
    column->addWidget(subject);
    column->addWidget(m_source, 1);
    column->addLayout(buttons);
}

QString ScriptApprovalDialog::shownSource() const {
    return m_source->source();
}
