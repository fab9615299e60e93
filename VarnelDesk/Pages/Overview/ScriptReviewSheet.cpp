#include "Pages/Overview/ScriptReviewSheet.hpp"

#include "Pages/Overview/State/OverviewState.hpp"

#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProminentButton.hpp"
#include "ViewKit/ScreenReader.hpp"
#include "ViewKit/ScriptSourceView.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ScriptReviewSheet::ScriptReviewSheet(VarnelModel& model, OverviewState& state, QWidget* parent)
    : QDialog(parent), m_model(model), m_state(state), m_error(new ProductLabel({}, this)) {
    setObjectName(QStringLiteral("scriptReviewSheet"));
    setWindowTitle(QStringLiteral("Review Local Action"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(480, 360);
    const LocalAction script = state.approval().value_or(LocalAction());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(12);
    auto* heading = new ProductLabel(QStringLiteral("Review Local Action"), ProductFont::title2, this);
    QFont bold = heading->font();
    bold.setWeight(QFont::Bold);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* name = new ProductLabel(script.name(), ProductFont::headline, this);
    name->setObjectName(QStringLiteral("reviewName"));
    layout->addWidget(name);
    auto* where = new ProductLabel(script.address() + QStringLiteral(" \u00B7 ") + title(script.language()), this);
    where->setObjectName(QStringLiteral("reviewAddress"));
    where->setFont(ProductFont::monospaced(12));
    layout->addWidget(where);

    auto* source = new ScriptSourceView(this);
    source->setObjectName(QStringLiteral("reviewSource"));
    source->setSource(script.source());
    layout->addWidget(source, 1);

    auto* note = new ProductLabel(QStringLiteral("Approval applies to this exact revision until Quorvel quits."), this);
    note->setColour(ProductPalette::secondary);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_error->setObjectName(QStringLiteral("reviewError"));
    m_error->setColour(ProductPalette::error);
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("reviewCancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* approveButton = new ProminentButton(QStringLiteral("Approve This Revision"), this);
    approveButton->setObjectName(QStringLiteral("approveRevision"));
    approveButton->setAutoDefault(false);
    connect(approveButton, &QPushButton::clicked, this, &ScriptReviewSheet::approve);
    buttons->addWidget(approveButton);
    layout->addLayout(buttons);
    resize(560, 440);
}

void ScriptReviewSheet::approve() {
    const QString name = m_state.approval() ? m_state.approval()->name() : QString();
    if (m_state.approve(m_model)) {
        // The sheet closes and its row goes: the outcome is said to the window it returns to.
        QWidget* window = parentWidget();
        accept();
        ScreenReader::announce(window, QStringLiteral("%1 approved.").arg(name));
        return;
    }
    ScreenReader::setSpokenText(m_error, m_state.approvalError());
    m_error->setVisible(!m_state.approvalError().isEmpty());
}
