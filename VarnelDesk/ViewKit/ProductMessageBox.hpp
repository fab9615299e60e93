#pragma once

#include <QMessageBox>

// The program's one message box for questions and alerts. Both its texts are plain: a name or address from data
// ("/show/<b>x</b>", "/a&lt;b") reads exactly as stored, where QMessageBox would render the informative text as
// rich text. Window-modal over its parent, deleted when closed; open it with open(). Its icon is the program's own
// symbol for the kind of message, in the palette colour of that kind, not the style's raster picture.
class ProductMessageBox final : public QMessageBox {
    Q_OBJECT

public:
    ProductMessageBox(Icon icon, const QString& text, const QString& informativeText, QWidget* parent);

    // Hides QMessageBox's own, which leaves the informative label's text format automatic.
    void setInformativeText(const QString& text);

    // The kind of message, which QMessageBox forgets once its icon is a pixmap of ours.
    Icon kind() const { return m_kind; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void drawSymbol();

    Icon m_kind;
};
