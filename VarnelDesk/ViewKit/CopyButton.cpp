#include "ViewKit/CopyButton.hpp"

#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include "Platform/Clipboard.hpp"
#include "Platform/Platform.hpp"

#include <QEvent>

CopyButton::CopyButton(const QString& title, const QString& value, QWidget* parent)
    : CopyButton(
          title, [value] { return value; }, !value.isEmpty(), parent) {}

CopyButton::CopyButton(const QString& title, std::function<QString()> contents, bool enabled, QWidget* parent)
    : QPushButton(parent), m_title(title), m_contents(std::move(contents)) {
    setAutoDefault(false);
    setEnabled(enabled);
    m_reset.setSingleShot(true);
    m_reset.setTimerType(Qt::PreciseTimer);
    m_reset.setInterval(receiptDuration);
    connect(&m_reset, &QTimer::timeout, this, [this] {
        m_receipt.reset();
        refresh();
    });
    connect(this, &QPushButton::clicked, this, &CopyButton::copy);
    refresh();
}

void CopyButton::setValue(const QString& value) {
    m_contents = [value] { return value; };
    setEnabled(!value.isEmpty());
}

void CopyButton::setAccessibleNames(const QString& idle, const QString& copied) {
    m_idleName = idle;
    m_copiedName = copied;
    refresh();
}

void CopyButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void CopyButton::copy() {
    if (!platform().clipboard().copyText(m_contents()))
        return;
    // A second click within the receipt's time starts it anew.
    m_receipt = QUuid::createUuid();
    m_reset.start();
    refresh();
}

void CopyButton::refresh() {
    const bool copied = m_receipt.has_value();
    setText(copied ? QStringLiteral("Copied") : m_title);
    setIcon(ProductSymbol::icon(copied ? QStringLiteral("object-select") : QStringLiteral("edit-copy"),
                                ProductSymbol::Tone::text, this));
    const QString& name = copied ? m_copiedName : m_idleName;
    if (!name.isEmpty())
        setAccessibleName(name);
}
