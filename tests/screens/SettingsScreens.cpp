#include "screens/Screens.hpp"

#include "Pages/Settings/ProductSettings.hpp"
#include "Shell/MainWindow.hpp"
#include "support/RunTask.hpp"

#include <QScrollArea>
#include <QScrollBar>

namespace {

// The page scrolled to its end, with a refused port under its field and an autostart entry that could not be added.
std::unique_ptr<QWidget> settingsWithErrors(ScreenContext& context) {
    context.desktop().loginItems().setRegisterFailure(
        QStringLiteral("Could not add the autostart entry ~/.config/autostart/quorvel.desktop: Permission denied."));
    auto window = context.mainWindow(ProductSection::settings);
    auto* page = window->findChild<ProductSettings*>();
    // Showing the page reads the port again, so the refused text is typed once it is shown.
    window->resize(MainWindow::defaultSize);
    window->show();
    drainMainThread();
    page->state().setPortText(QStringLiteral("70000"));
    page->state().applyPort();
    page->state().changeLogin(true);
    if (auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("settingsScroll")))
        QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll,
                         [scroll](int, int maximum) { scroll->verticalScrollBar()->setValue(maximum); });
    return window;
}

std::vector<ScreenShot> settingsShots() {
    return {{"settings-errors", MainWindow::defaultSize, settingsWithErrors}};
}

} // namespace

QUORVEL_SCREENS(Settings, settingsShots());
