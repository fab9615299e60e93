#include "screens/Screens.hpp"

#include "Shell/MainWindow.hpp"
#include "Shell/ProductWindow.hpp"
#include "support/UnbrokenPages.hpp"

namespace {

// The main window at its smallest over the largest document, with the longest names that have nowhere to break.
std::vector<ScreenShot> unbrokenShots() {
    std::vector<ScreenShot> shots;
    for (const UnbrokenPage& page : unbrokenPages())
        shots.push_back({"unbroken-" + page.name, ProductWindow::minimumWindowSize,
                         [page](ScreenContext& context) -> std::unique_ptr<QWidget> {
                             context.model().save(unbrokenDocument());
                             auto window = context.mainWindow(page.section);
                             page.arrange(context.model(), *window);
                             return window;
                         }});
    return shots;
}

} // namespace

QUORVEL_SCREENS(Unbroken, unbrokenShots());
