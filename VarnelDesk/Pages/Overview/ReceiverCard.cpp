#include "Pages/Overview/ReceiverCard.hpp"

#include "Pages/Overview/State/ReceiverCardState.hpp"

#include "ViewKit/CopyButton.hpp"
#include "ViewKit/LinkButton.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductSectionHeading.hpp"
#include "ViewKit/ProductSymbol.hpp"
#include "ViewKit/ScreenReader.hpp"
#include "ViewKit/SteadyButton.hpp"
#include "ViewKit/SymbolView.hpp"

#include "Engine/VarnelModel.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

ProductPalette::Colour colourOf(ReceiverCardState::Tone tone) {
    switch (tone) {
    case ReceiverCardState::Tone::error:
        return ProductPalette::error;
    case ReceiverCardState::Tone::success:
        return ProductPalette::success;
    case ReceiverCardState::Tone::secondary:
        break;
    }
    return ProductPalette::secondary;
}

ProductSymbol::Tone symbolTone(ReceiverCardState::Tone tone) {
    switch (tone) {
    case ReceiverCardState::Tone::error:
        return ProductSymbol::Tone::error;
    case ReceiverCardState::Tone::success:
        return ProductSymbol::Tone::success;
    case ReceiverCardState::Tone::secondary:
        break;
    }
    return ProductSymbol::Tone::secondary;
}

} // namespace

ReceiverCard::ReceiverCard(VarnelModel& model, QWidget* parent)
    : ProductCard(ProductPalette::surface, parent), m_model(model),
      m_statusIcon(new SymbolView(QString(), 12, ProductSymbol::Tone::secondary, this)),
      m_status(new ProductLabel({}, ProductFont::callout, this)), m_toggle(new SteadyButton(this)),
      m_error(new ProductLabel({}, this)), m_values(new QWidget(this)), m_port(nullptr), m_copyPort(nullptr),
      m_guide(new LinkButton(QStringLiteral("Connection Guide"), this)),
      m_endpoint(new QBoxLayout(QBoxLayout::LeftToRight)) {
    setObjectName(QStringLiteral("receiverCard"));
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new ProductSectionHeading(QStringLiteral("OSC Receiver"),
                                                QString::fromLatin1(ProductSymbol::radioWaves), this));
    header->addWidget(m_statusIcon);
    QFont statusFont = m_status->font();
    statusFont.setWeight(QFont::DemiBold);
    m_status->setFont(statusFont);
    m_status->setObjectName(QStringLiteral("receiverStatus"));
    header->addWidget(m_status);
    header->addStretch(1);
    m_toggle->setObjectName(QStringLiteral("receiverToggle"));
    m_toggle->setAutoDefault(false);
    connect(m_toggle, &QPushButton::clicked, this, [this] { ReceiverCardState::toggle(m_model); });
    header->addWidget(m_toggle);
    contentLayout()->addLayout(header);

    m_error->setObjectName(QStringLiteral("receiverError"));
    m_error->setColour(ProductPalette::error);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contentLayout()->addWidget(m_error);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    contentLayout()->addWidget(divider);

    auto* values = new QHBoxLayout(m_values);
    values->setContentsMargins(0, 0, 0, 0);
    values->setSpacing(18);
    ProductLabel* address = nullptr;
    CopyButton* copyAddress = nullptr;
    values->addWidget(compactValue(QStringLiteral("IP address"), address, copyAddress));
    address->setText(ReceiverCardState::address);
    copyAddress->setValue(ReceiverCardState::address);
    copyAddress->setObjectName(QStringLiteral("copyAddress"));
    values->addWidget(compactValue(QStringLiteral("UDP port"), m_port, m_copyPort));
    m_port->setObjectName(QStringLiteral("receiverPort"));
    m_copyPort->setObjectName(QStringLiteral("copyPort"));
    m_values->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_guide->setObjectName(QStringLiteral("connectionGuide"));
    m_guide->setAutoDefault(false);
    m_guide->setFlat(true);
    connect(m_guide, &QPushButton::clicked, this, &ReceiverCard::guideRequested);
    m_endpoint->setContentsMargins(0, 0, 0, 0);
    m_endpoint->addWidget(m_values);
    m_endpoint->addStretch(1);
    m_endpoint->addWidget(m_guide);
    contentLayout()->addLayout(m_endpoint);
    // The guide's button was made first; it comes after the copy buttons on its line.
    setTabOrder(m_copyPort, m_guide);
    refresh();
}

QWidget* ReceiverCard::compactValue(const QString& label, ProductLabel*& value, CopyButton*& copy) {
    auto* box = new QWidget(m_values);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* name = new ProductLabel(label, ProductFont::caption, box);
    name->setColour(ProductPalette::secondary);
    layout->addWidget(name);
    value = new ProductLabel({}, box);
    value->setFont(ProductFont::monospaced(12));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(value);
    copy = new CopyButton(QString(), QString(), box);
    copy->setFlat(true);
    copy->setToolTip(QStringLiteral("Copy ") + label);
    copy->setAccessibleNames(QStringLiteral("Copy ") + label, QStringLiteral("Copied ") + label);
    layout->addWidget(copy);
    return box;
}

void ReceiverCard::refresh() {
    const auto listener = m_model.listener();
    const auto status = ReceiverCardState::status(listener, m_model.receiverError());
    m_status->setText(status.label);
    m_status->setColour(colourOf(status.tone));
    m_statusIcon->setSymbol(status.symbol);
    m_statusIcon->setTone(symbolTone(status.tone));
    m_toggle->setText(ReceiverCardState::buttonTitle(listener));
    m_toggle->setAvailable(ReceiverCardState::buttonEnabled(listener));
    ScreenReader::setSpokenText(m_error, m_model.receiverError().value_or(QString()));
    m_error->setVisible(m_model.receiverError().has_value());
    const QString port = ReceiverCardState::portText(m_model.settings().port);
    m_port->setText(port);
    m_copyPort->setValue(port);
}

void ReceiverCard::changeEvent(QEvent* event) {
    ProductCard::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void ReceiverCard::resizeEvent(QResizeEvent* event) {
    ProductCard::resizeEvent(event);
    arrange();
}

void ReceiverCard::arrange() {
    const QMargins margins = contentLayout()->contentsMargins();
    const int wideWidth = m_values->sizeHint().width() + 20 + 8 + m_guide->sizeHint().width();
    const bool wide = width() - margins.left() - margins.right() >= wideWidth;
    if (wide == m_wide && m_endpoint->count() > 0)
        return;
    m_wide = wide;
    m_endpoint->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_endpoint->setSpacing(wide ? 20 : 8);
    m_endpoint->setAlignment(m_guide, wide ? Qt::Alignment() : Qt::AlignLeft);
    m_endpoint->setAlignment(m_values, wide ? Qt::Alignment() : Qt::AlignLeft);
}
