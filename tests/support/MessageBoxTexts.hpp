#pragma once

#include <QLabel>
#include <QMessageBox>

// Every text a message box shows, in the order of its labels, each marked when its label would render markup.
inline QStringList shownTexts(const QMessageBox& box) {
    QStringList texts;
    for (const auto* label : box.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        texts.append(label->textFormat() == Qt::PlainText ? label->text() : QStringLiteral("rich: ") + label->text());
    }
    return texts;
}
