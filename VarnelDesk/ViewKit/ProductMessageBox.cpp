#include "ViewKit/ProductMessageBox.hpp"

#include "ViewKit/ProductSymbol.hpp"

#include <QEvent>
#include <QLabel>

ProductMessageBox::ProductMessageBox(Icon icon, const QString& text, const QString& informativeText, QWidget* parent)
    : QMessageBox(parent), m_kind(icon) {
    setAttribute(Qt::WA_DeleteOnClose);
    if (parent)
        setWindowModality(Qt::WindowModal);
    // The kind first, so the box is announced as what it is, then our symbol in place of the style's picture.
    setIcon(icon);
    drawSymbol();
    setTextFormat(Qt::PlainText);
    setText(text);
    setInformativeText(informativeText);
}

void ProductMessageBox::setInformativeText(const QString& text) {
    QMessageBox::setInformativeText(text);
    // QMessageBox makes the label on first use and gives it no text format of its own.
    for (auto* label : findChildren<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

void ProductMessageBox::changeEvent(QEvent* event) {
    QMessageBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        drawSymbol();
}

void ProductMessageBox::drawSymbol() {
    QString name;
    ProductSymbol::Tone tone = ProductSymbol::Tone::accent;
    switch (m_kind) {
    case Warning:
        name = QStringLiteral("dialog-warning");
        tone = ProductSymbol::Tone::warning;
        break;
    case Critical:
        name = QStringLiteral("dialog-error");
        tone = ProductSymbol::Tone::error;
        break;
    case Question:
        name = QStringLiteral("dialog-question");
        break;
    case Information:
        name = QStringLiteral("dialog-information");
        break;
    case NoIcon:
        return;
    }
    setIconPixmap(
        ProductSymbol::pixmap(name, QSize(32, 32), ProductSymbol::colour(tone, palette()), devicePixelRatioF()));
}
