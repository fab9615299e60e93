#include "Pages/Composer/SequenceStepLabel.hpp"

#include "Engine/MappingRow.hpp"
#include "Pages/Composer/State/StepPresentation.hpp"
#include "Platform/Platform.hpp"
#include "Platform/SyntheticKeyboard.hpp"
#include "ViewKit/ProductLabel.hpp"

#include <QVBoxLayout>

SequenceStepLabel::SequenceStepLabel(const SequenceStep& step, QWidget* parent)
    : QWidget(parent), m_title(new ProductLabel(QString(), ProductFont::headline, this)),
      m_detail(new ProductLabel(QString(), ProductFont::caption, this)), m_step(step) {
    setObjectName(QStringLiteral("sequenceStepLabel"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setObjectName(QStringLiteral("stepTitle"));
    m_detail->setObjectName(QStringLiteral("stepDetail"));
    m_detail->setColour(ProductPalette::secondary);
    // Long titles and summaries (a script's source) stay on one line, shortened with "…" rather than cut.
    m_title->setElideMode(Qt::ElideRight);
    m_detail->setElideMode(Qt::ElideRight);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    // A step without a detail keeps the height of one with it, its title centred rather than over a blank line.
    column->addStretch(1);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    column->addStretch(1);
    setMinimumHeight(m_title->fontMetrics().height() + column->spacing() + m_detail->fontMetrics().height());
    setStep(step);
    // A shortcut reads as the layout prints it: a new layout redraws the detail of a shortcut's step only.
    m_layoutChanges = platform().syntheticKeyboard().layoutChanged().subscribe([this] {
        const auto row = MappingRow::fromStep(m_step);
        if (row && row->showsShortcut())
            showDetail();
    });
}

void SequenceStepLabel::setStep(const SequenceStep& step) {
    m_step = step;
    m_title->setText(step.title());
    showDetail();
    m_title->setToolTip(step.title());
}

void SequenceStepLabel::showDetail() {
    // The first line of a multi-line summary.
    m_detail->setText(StepPresentation::detail(m_step).section(QLatin1Char('\n'), 0, 0));
    m_detail->setVisible(!m_detail->text().isEmpty());
}

QString SequenceStepLabel::title() const {
    return m_title->text();
}

QString SequenceStepLabel::detail() const {
    return m_detail->text();
}
