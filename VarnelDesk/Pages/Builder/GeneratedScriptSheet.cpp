#include "Pages/Builder/GeneratedScriptSheet.hpp"

#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

GeneratedScriptSheet::GeneratedScriptSheet(const LocalAction& action, bool test, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("generatedScriptSheet"));
    setWindowTitle(QStringLiteral("Review Generated Script"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(490, 350);
    QPalette sheet = palette();
    sheet.setColor(QPalette::Window, ProductPalette::color(ProductPalette::canvas, palette()));
    setPalette(sheet);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(12);
    auto* title = new ProductLabel(QStringLiteral("Review Generated Script"), ProductFont::title2, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* name = new ProductLabel(action.name(), ProductFont::headline, this);
    name->setObjectName(QStringLiteral("scriptName"));
    layout->addWidget(name);

    auto* source = new QPlainTextEdit(this);
    source->setObjectName(QStringLiteral("scriptSource"));
    source->setReadOnly(true);
    source->setPlainText(action.source());
    source->setFont(ProductFont::monospaced(13));
    source->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    source->setAccessibleName(QStringLiteral("Script source"));
    layout->addWidget(source, 1);

    auto* note = new ProductLabel(QStringLiteral("Approval applies to this exact script until Quorvel quits."), this);
    note->setColour(ProductPalette::secondary);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelApproval"));
    cancel->setAutoDefault(false);
    auto* approve =
        new QPushButton(test ? QStringLiteral("Approve & Test Once") : QStringLiteral("Approve & Save"), this);
    approve->setObjectName(QStringLiteral("approveScript"));
    approve->setAutoDefault(false);
    QPalette tint = approve->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        tint.setColor(group, QPalette::Button, ProductPalette::color(ProductPalette::segmentTint, palette()));
        tint.setColor(group, QPalette::ButtonText, Qt::white);
    }
    approve->setPalette(tint);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(approve);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(approve, &QPushButton::clicked, this, &QDialog::accept);
}
