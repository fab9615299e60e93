#include "Pages/Composer/SequencePreview.hpp"

#include "Pages/Composer/ComposerSymbol.hpp"
#include "Pages/Composer/SequenceActionIcon.hpp"
#include "Pages/Composer/SequenceStepLabel.hpp"
#include "Pages/Composer/State/StepPresentation.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSectionHeading.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The capsule between two rows.
class Connector final : public QWidget {
public:
    explicit Connector(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("previewConnector"));
        setFixedHeight(13);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor colour = ProductPalette::color(ProductPalette::violet, palette());
        colour.setAlphaF(0.42f);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(23, 0, 2, height()), 1, 1);
        painter.fillPath(capsule, colour);
    }
};

// One numbered step on a rounded rectangle: the violet wash for a wait, the surface for the rest.
class PreviewRow final : public QWidget {
public:
    PreviewRow(const SequenceStep& step, qsizetype position, QWidget* parent) : QWidget(parent), m_wait(step.wait()) {
        setObjectName(QStringLiteral("previewRow"));
        setAccessibleName(StepPresentation::positionLabel(position) + QStringLiteral(", ") + step.title());
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(9);
        auto* number = new ProductLabel(QString::number(position), ProductFont::caption, this);
        number->setObjectName(QStringLiteral("previewNumber"));
        number->setColour(ProductPalette::secondary);
        number->setAccessibleName(StepPresentation::positionLabel(position));
        number->setFixedWidth(18);
        number->setAlignment(Qt::AlignCenter);
        row->addWidget(number);
        row->addWidget(new SequenceActionIcon(step, this));
        row->addWidget(new SequenceStepLabel(step, this), 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
        painter.fillPath(
            shape, ProductPalette::color(m_wait ? ProductPalette::violetWash : ProductPalette::surface, palette()));
        painter.setPen(QPen(ProductPalette::color(ProductPalette::border, palette()), 1));
        painter.drawPath(shape);
    }

private:
    bool m_wait;
};

} // namespace

SequencePreview::SequencePreview(QWidget* parent)
    : QWidget(parent), m_items(new QVBoxLayout),
      m_empty(new ProductLabel(QStringLiteral("The actions show here in the order they run."), this)) {
    setObjectName(QStringLiteral("sequencePreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(12);
    column->addWidget(
        new ProductSectionHeading(QStringLiteral("Sequence Preview"), ComposerSymbol::iconName("arrow.down"), this));
    m_items->setSpacing(4);
    m_items->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_items);
    // Not a blank column before the first action.
    m_empty->setObjectName(QStringLiteral("previewEmpty"));
    m_empty->setColour(ProductPalette::secondary);
    m_empty->setWordWrap(true);
    column->addWidget(m_empty);
    column->addStretch(1);
}

void SequencePreview::setSteps(const QList<SequenceStep>& steps) {
    if (steps == m_steps && m_items->count() > 0)
        return;
    m_steps = steps;
    m_empty->setVisible(steps.isEmpty());
    while (auto* item = m_items->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (qsizetype index = 0; index < steps.size(); ++index) {
        if (index > 0)
            m_items->addWidget(new Connector(this));
        m_items->addWidget(new PreviewRow(steps.at(index), index + 1, this));
    }
}
