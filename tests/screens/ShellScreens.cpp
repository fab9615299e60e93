#include "screens/Screens.hpp"

#include "Shell/MainWindow.hpp"
#include "Shell/QuickControls.hpp"
#include "Shell/State/VarnelChangelog.hpp"
#include "Shell/VarnelApp.hpp"
#include "Shell/VarnelChangelogView.hpp"

#include <QFile>

namespace {

std::unique_ptr<QWidget> adopt(QWidget* window) {
    return std::unique_ptr<QWidget>(window);
}

std::vector<ScreenShot> shellShots() {
    std::vector<ScreenShot> shots;
    for (ProductSection section : allProductSections)
        shots.push_back(
            {"main-" + title(section).toLower().toStdString(), MainWindow::defaultSize,
             [section](ScreenContext& context) -> std::unique_ptr<QWidget> { return context.mainWindow(section); }});
    // The smallest the main window may be.
    shots.push_back({"main-minimum", QSize(825, 600), [](ScreenContext& context) -> std::unique_ptr<QWidget> {
                         return context.mainWindow(ProductSection::overview);
                     }});
    shots.push_back({"tray-menu", QSize(), [](ScreenContext& context) -> std::unique_ptr<QWidget> {
                         QuickControls::Commands commands;
                         return std::make_unique<QuickControls>(context.model(), commands);
                     }});
    shots.push_back({"about", QSize(440, 330), [](ScreenContext& context) -> std::unique_ptr<QWidget> {
                         return adopt(context.app().makeAboutWindow());
                     }});
    shots.push_back({"whats-new", QSize(650, 570), [](ScreenContext& context) -> std::unique_ptr<QWidget> {
                         auto* window = static_cast<VarnelChangelogView*>(context.app().makeChangelogWindow());
                         // The text the window reads when shown, already there: the picture never catches it empty.
                         QFile changelog(VarnelChangelog::resourcePath);
                         if (changelog.open(QIODevice::ReadOnly))
                             window->setContent(QString::fromUtf8(changelog.readAll()));
                         return adopt(window);
                     }});
    return shots;
}

} // namespace

QUORVEL_SCREENS(Shell, shellShots());
