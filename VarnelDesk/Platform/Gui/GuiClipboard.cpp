#include "Platform/Gui/GuiClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

bool GuiClipboard::copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    // Read back: a session without a clipboard owner silently keeps nothing.
    return clipboard->text() == text;
}
