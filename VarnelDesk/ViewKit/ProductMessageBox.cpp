#include "ViewKit/ProductMessageBox.hpp"

#include <QLabel>

ProductMessageBox::ProductMessageBox(Icon icon, const QString& text, const QString& informativeText, QWidget* parent)
    : QMessageBox(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    if (parent)
        setWindowModality(Qt::WindowModal);
    setIcon(icon);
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
