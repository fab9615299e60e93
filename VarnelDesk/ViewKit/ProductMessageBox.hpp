#pragma once

#include <QMessageBox>

// The program's one message box for questions and alerts. Both its texts are plain: a name or address from data
// ("/show/<b>x</b>", "/a&lt;b") reads exactly as stored, where QMessageBox would render the informative text as
// rich text. Window-modal over its parent, deleted when closed; open it with open().
class ProductMessageBox final : public QMessageBox {
    Q_OBJECT

public:
    ProductMessageBox(Icon icon, const QString& text, const QString& informativeText, QWidget* parent);

    // Hides QMessageBox's own, which leaves the informative label's text format automatic.
    void setInformativeText(const QString& text);
};
