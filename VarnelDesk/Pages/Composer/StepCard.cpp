#include "Pages/Composer/StepCard.hpp"

#include "Pages/Composer/ComposerSymbol.hpp"
#include "Pages/Composer/SequenceActionIcon.hpp"
#include "Pages/Composer/SequenceStepLabel.hpp"
#include "Pages/Composer/State/MappingComposerState.hpp"
#include "Pages/Composer/State/StepPresentation.hpp"
#include "ViewKit/MenuButton.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

QStringList droppedTexts(const QMimeData* mime) {
    if (!mime || !mime->hasText())
        return {};
    return {mime->text()};
}

// The handle that starts a drag carrying "<session>:<step>".
class DragHandle final : public QWidget {
public:
    DragHandle(std::function<QString()> payload, QWidget* parent) : QWidget(parent), m_payload(std::move(payload)) {
        setObjectName(QStringLiteral("dragHandle"));
        setFixedSize(23, 28);
        setToolTip(QStringLiteral("Drag to reorder"));
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QSize glyph(16, 16);
        painter.drawPixmap((width() - glyph.width()) / 2, (height() - glyph.height()) / 2,
                           ProductSymbol::pixmap(ComposerSymbol::iconName("line.3.horizontal"), glyph,
                                                 ProductPalette::color(ProductPalette::secondary, palette()),
                                                 devicePixelRatioF()));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            m_pressed = event->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - m_pressed).manhattanLength() < QApplication::startDragDistance())
            return;
        auto* mime = new QMimeData;
        mime->setText(m_payload());
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->setPixmap(parentWidget()->grab());
        drag->setHotSpot(mapTo(parentWidget(), m_pressed));
        drag->exec(Qt::MoveAction);
    }

private:
    std::function<QString()> m_payload;
    QPoint m_pressed;
};

} // namespace

StepCard::StepCard(MappingComposerState& state, const SequenceStep& step, QWidget* parent)
    : QFrame(parent), m_state(state), m_step(step),
      m_handle(new DragHandle([this] { return m_state.dragPayload(m_step.id()); }, this)),
      m_number(new ProductLabel(QString(), ProductFont::caption, this)), m_open(new QPushButton(this)),
      m_icon(new SequenceActionIcon(step, m_open)), m_label(new SequenceStepLabel(step, m_open)),
      m_options(new QToolButton(this)), m_menu(new QMenu(this)) {
    setObjectName(QStringLiteral("stepCard"));
    setAcceptDrops(true);
    setFrameShape(QFrame::NoFrame);

    m_number->setObjectName(QStringLiteral("stepNumber"));
    m_number->setColour(ProductPalette::secondary);
    m_number->setMinimumWidth(14);
    m_number->setAlignment(Qt::AlignCenter);

    // The whole middle is one flat button showing the step.
    m_open->setObjectName(QStringLiteral("editStep"));
    m_open->setFlat(true);
    m_open->setAutoDefault(false);
    m_open->setMinimumHeight(38);
    m_open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* face = new QHBoxLayout(m_open);
    face->setContentsMargins(4, 2, 4, 2);
    face->setSpacing(8);
    face->addWidget(m_icon);
    face->addWidget(m_label, 1);
    connect(m_open, &QPushButton::clicked, this, [this] { m_state.configure(m_step); });

    m_options->setObjectName(QStringLiteral("stepOptions"));
    m_options->setAutoRaise(true);
    MenuButton::attach(m_options, m_menu);
    m_options->setIcon(
        ProductSymbol::icon(ComposerSymbol::iconName("ellipsis.circle"), ProductSymbol::Tone::text, m_options));

    m_menu->addAction(QStringLiteral("Edit"), this, [this] { m_state.configure(m_step); });
    m_menu->addAction(QStringLiteral("Test Action"), this, [this] { m_state.test(m_step.id()); });
    m_menu->addAction(QStringLiteral("Duplicate"), this, [this] { m_state.duplicate(m_step.id()); });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Move Up"), this, [this] { m_state.move(m_step.id(), -1); });
    m_menu->addAction(QStringLiteral("Move Down"), this, [this] { m_state.move(m_step.id(), +1); });
    m_menu->addAction(QStringLiteral("Remove"), this, [this] { m_state.remove(m_step.id()); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(m_handle);
    row->addWidget(m_number);
    row->addWidget(m_open, 1);
    row->addWidget(m_options);
}

void StepCard::present(const SequenceStep& step, qsizetype position) {
    m_step = step;
    m_number->setText(QString::number(position));
    m_number->setAccessibleName(StepPresentation::positionLabel(position));
    m_icon->setStep(step);
    m_label->setStep(step);
    m_open->setAccessibleName(step.title());
    m_options->setAccessibleName(step.title() + QStringLiteral(" options"));
    updateMenu();
    update();
}

QAction* StepCard::action(const QString& text) const {
    for (auto* entry : m_menu->actions())
        if (entry->text() == text)
            return entry;
    return nullptr;
}

void StepCard::updateMenu() {
    action(QStringLiteral("Duplicate"))->setEnabled(m_state.canAddStep());
    action(QStringLiteral("Move Up"))->setEnabled(m_state.canMove(m_step.id(), -1));
    action(QStringLiteral("Move Down"))->setEnabled(m_state.canMove(m_step.id(), +1));
}

bool StepCard::isHighlighted() const {
    return m_state.dropTarget() == m_step.id();
}

void StepCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool highlighted = isHighlighted();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    painter.fillPath(
        shape, ProductPalette::color(highlighted ? ProductPalette::selection : ProductPalette::surface, palette()));
    painter.setPen(
        QPen(ProductPalette::color(highlighted ? ProductPalette::violet : ProductPalette::border, palette()), 1));
    painter.drawPath(shape);
}

void StepCard::dragEnterEvent(QDragEnterEvent* event) {
    if (!m_state.acceptsDrag(droppedTexts(event->mimeData()))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_state.dragEntered(m_step.id());
}

void StepCard::dragMoveEvent(QDragMoveEvent* event) {
    if (m_state.acceptsDrag(droppedTexts(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void StepCard::dragLeaveEvent(QDragLeaveEvent* event) {
    QFrame::dragLeaveEvent(event);
    m_state.dragLeft(m_step.id());
}

void StepCard::dropEvent(QDropEvent* event) {
    const QUuid target = m_step.id();
    // Qt sends no leave after a drop: the hover ends here.
    m_state.dragLeft(target);
    if (m_state.drop(droppedTexts(event->mimeData()), target))
        event->acceptProposedAction();
    else
        event->ignore();
}
