#include "Pages/Composer/ComposerSheet.hpp"

#include "ViewKit/ProductPalette.hpp"

#include <QPainter>

ComposerSheet::ComposerSheet(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
}

void ComposerSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ProductPalette::color(ProductPalette::canvas, palette()));
}

void ComposerSheet::deleteChildWidgets() {
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}
