#pragma once

#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QWidget>

// Small pieces the builder's pages share.
namespace BuilderWidgets {

// A push button that Return in the step sheet never presses.
inline QPushButton* pushButton(const QString& title, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// The small indeterminate progress bar shown while something is read.
inline QProgressBar* busyIndicator(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 8);
    return bar;
}

// Empties a layout of rows. A row may be the button whose click asked for this, so each is hidden and taken out at
// once and deleted once its signal has returned.
inline void clearLater(QLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLater(inner);
        }
        delete item;
    }
}

} // namespace BuilderWidgets
