#include "screens/Screens.hpp"

#include "Shell/MainWindow.hpp"
#include "Shell/ProductWindow.hpp"

#include "Pages/Mappings/MappingListPane.hpp"
#include "Pages/Mappings/ProductMappings.hpp"

#include <QListView>
#include <QTest>

namespace {

// The main window on a section with the focus on one of its controls, as the keyboard leaves it.
ScreenShot focusShot(std::string name, ProductSection section, const char* control,
                     std::function<void(MainWindow&)> arrange = {}) {
    return {std::move(name), QSize(1060, 730),
            [section, control, arrange](ScreenContext& context) -> std::unique_ptr<QWidget> {
                auto window = context.mainWindow(section);
                if (arrange)
                    arrange(*window);
                if (auto* focused = window->findChild<QWidget*>(QLatin1String(control))) {
                    // The user works with the keyboard.
                    QTest::keyClick(window.get(), Qt::Key_Shift);
                    focused->setFocus(Qt::TabFocusReason);
                }
                return window;
            }};
}

std::vector<ScreenShot> focusShots() {
    return {
        focusShot("focus-overview-guide", ProductSection::overview, "connectionGuide"),
        focusShot("focus-overview-attention", ProductSection::overview, "attentionList"),
        focusShot("focus-mappings-list", ProductSection::mappings, "mappingList",
                  [](MainWindow& window) {
                      auto* page = qobject_cast<ProductMappings*>(window.content()->page(ProductSection::mappings));
                      page->state().chooseLayout(false);
                      QListView* list = page->listPane()->list();
                      page->listPane()->refresh();
                      list->setCurrentIndex(list->model()->index(1, 0));
                  }),
        focusShot("focus-settings-switch", ProductSection::settings, "option0"),
        focusShot("focus-activity-clear", ProductSection::activity, "clearLog"),
    };
}

} // namespace

QUORVEL_SCREENS(Focus, focusShots());
