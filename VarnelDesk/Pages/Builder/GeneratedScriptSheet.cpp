/*
 * Builds the dialog on which a person reads a script and approves or rejects it. All the work is
 * in the constructor, which lays out the heading, the action's name, the source and two buttons,
 * then ties the buttons to accept() and reject(). The sheet saves and runs nothing; its caller
 * learns the answer from the dialog's result.
 */
#include "Pages/Builder/GeneratedScriptSheet.hpp"

#include "ViewKit/PlainTitle.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProminentButton.hpp"
#include "ViewKit/ScriptSourceView.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

GeneratedScriptSheet::GeneratedScriptSheet(const LocalAction& action, bool test, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("generatedScriptSheet"));
    setWindowTitle(QStringLiteral("Review Generated Script"));
    setWindowModality(Qt::WindowModal);
    // Finishing the dialog also deletes it, so a pointer kept by the opener must not be used after
    // that.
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

    auto* source = new ScriptSourceView(this);
    source->setObjectName(QStringLiteral("scriptSource"));
    source->setSource(action.source());
    // The stretch gives the spare height to the source.
    layout->addWidget(source, 1);

    auto* note = new ProductLabel(QStringLiteral("Approval applies to this exact script until Quorvel quits."), this);
    note->setColour(ProductPalette::secondary);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelApproval"));
    // An auto-default button becomes the default while it has the focus, and Return would press
    // it.
    cancel->setAutoDefault(false);
    // The flag changes this label alone. Both cases end as Accepted, so the caller must remember
    // which one it asked for.
    auto* approve = new ProminentButton(
        plainTitle(test ? QStringLiteral("Approve & Test Once") : QStringLiteral("Approve & Save")), this);
    approve->setObjectName(QStringLiteral("approveScript"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(approve);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(approve, &QPushButton::clicked, this, &QDialog::accept);
}
