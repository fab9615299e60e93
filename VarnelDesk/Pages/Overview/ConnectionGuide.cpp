/*
 * Builds a fixed-width sheet of instructions around two lines, address and port, each with a
 * button that copies its value. The address is a constant given once, while the port line starts
 * empty and is filled by refresh, at the end of construction and again on each portChanged. The
 * labels and buttons must therefore exist before refresh first runs.
 */
#include "Pages/Overview/ConnectionGuide.hpp"

#include "Pages/Overview/State/ReceiverCardState.hpp"

#include "ViewKit/CopyButton.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"

#include "Engine/VarnelModel.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Builds one line and hands its value label and copy button back through the two reference
// parameters, so the caller can name them and, for the port, update them later. The line's widgets
// belong to the line, which belongs to the parent.
QWidget* guideLine(QWidget* parent, const QString& label, const QString& value, ProductLabel*& shown,
                   CopyButton*& copy) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ProductLabel(label, line));
    layout->addStretch(1);
    shown = new ProductLabel(value, line);
    shown->setFont(ProductFont::monospaced(13));
    // The value can also be selected with the mouse and copied by hand.
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(shown);
    copy = new CopyButton(QStringLiteral("Copy ") + label, value, line);
    layout->addWidget(copy);
    return line;
}

} // namespace

// The two pointers start null and are set by guideLine when the port line is built.
ConnectionGuide::ConnectionGuide(VarnelModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_port(nullptr), m_copyPort(nullptr) {
    setObjectName(QStringLiteral("connectionGuideSheet"));
    setWindowTitle(QStringLiteral("Connection Guide"));
    setWindowModality(Qt::WindowModal);
    // Closing destroys the sheet, so whoever opened it must not use a plain pointer to it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // This is the class constant, which hides QWidget::width() here.
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* title = new ProductLabel(QStringLiteral("Connection Guide"), ProductFont::title2, this);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    layout->addWidget(title);
    auto* intro = new ProductLabel(
        QStringLiteral("In SOLOstudio PRO, add an OSC cue. Use the IP address and UDP port shown below."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    ProductLabel* address = nullptr;
    CopyButton* copyAddress = nullptr;
    layout->addWidget(guideLine(this, QStringLiteral("IP address"), ReceiverCardState::address, address, copyAddress));
    copyAddress->setObjectName(QStringLiteral("guideCopyAddress"));
    // The empty value is a placeholder that refresh replaces before the constructor returns.
    layout->addWidget(guideLine(this, QStringLiteral("UDP port"), {}, m_port, m_copyPort));
    m_port->setObjectName(QStringLiteral("guidePort"));
    m_copyPort->setObjectName(QStringLiteral("guideCopyPort"));
    // One width for both copy buttons, so the values above them end in one column.
    const int copyWidth = std::max(copyAddress->sizeHint().width(), m_copyPort->sizeHint().width());
    copyAddress->setFixedWidth(copyWidth);
    m_copyPort->setFixedWidth(copyWidth);
    auto* outro = new ProductLabel(
        QStringLiteral("Copy a mapping\u2019s OSC address into the cue, start the receiver, then send the cue."), this);
    outro->setWordWrap(true);
    layout->addWidget(outro);

    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("guideDone"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    // Reading starts at the top; Return still means Done.
    copyAddress->setFocus();

    // With the sheet as context object, the connection ends when the sheet is deleted.
    connect(&m_model, &VarnelModel::portChanged, this, &ConnectionGuide::refresh);
    refresh();
}

void ConnectionGuide::refresh() {
    // One string feeds both the label and the copy button, so what is copied is what is shown.
    const QString port = ReceiverCardState::portText(m_model.settings().port);
    m_port->setText(port);
    m_copyPort->setValue(port);
}
