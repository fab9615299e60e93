#include "Shell/VarnelApp.hpp"

#include "Platform/Gui/GuiPlatform.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel"));
    QApplication::setDesktopFileName(QStringLiteral("quorvel"));
    // Quorvel keeps running in the tray when its windows close.
    QApplication::setQuitOnLastWindowClosed(false);
    // Fusion draws our palettes faithfully on every desktop.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ProductSymbol::installThemeFallback();
    installGuiPlatform();

    VarnelApp app;
    app.launch();
    return QApplication::exec();
}
