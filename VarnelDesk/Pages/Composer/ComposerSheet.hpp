#pragma once

#include <QDialog>

// A sheet of the composer: a window-modal dialog on the palette's canvas colour that deletes itself when closed.
// Open it with open(); its Escape and Cancel reject it.
class ComposerSheet : public QDialog {
    Q_OBJECT

public:
    explicit ComposerSheet(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    // For a destructor whose members outlive the widgets that use them.
    void deleteChildWidgets();
};
