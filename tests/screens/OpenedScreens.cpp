#include "screens/Screens.hpp"

#include "Engine/MappingRow.hpp"
#include "Pages/Builder/GuidedBuilderView.hpp"
#include "Pages/Builder/State/GuidedBuilderState.hpp"
#include "Pages/Mappings/ProductMappings.hpp"
#include "Pages/Overview/State/StartupNotice.hpp"
#include "Shell/MainWindow.hpp"
#include "Shell/QuickControls.hpp"
#include "Shell/VarnelApp.hpp"
#include "ViewKit/ProductTheme.hpp"

#include "support/RunTask.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QHash>
#include <QHelpEvent>
#include <QMenu>
#include <QSet>
#include <QTest>

namespace {

// Windows, menus, drop-downs and tooltips opened from the shown main window as a user opens them, so that each is
// drawn in the palette it really gets (nobody hands it one here): what a user sees in Dark is dark.
struct OpenedCase {
    std::string name;
    ProductSection section;
    // Does what the user does in the shown window; the window, menu or list that opens is grabbed.
    std::function<void(MainWindow&, ScreenContext&)> open;
    // The object name of the window grabbed, where the action opens more than one.
    QString windowName = {};
};

void PrintTo(const OpenedCase& c, std::ostream* out) {
    *out << c.name;
}

template <class T> T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QSet<QWidget*> shownWindows() {
    QSet<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            shown.insert(window);
    return shown;
}

// The lightness of the colour that covers most of the picture: its background.
double backgroundLightness(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int mostCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    return QColor(most).lightnessF();
}

std::vector<OpenedCase> openedCases() {
    return {
        {"opened-new-mapping", ProductSection::mappings,
         [](MainWindow& window, ScreenContext&) {
             QTest::mouseClick(child<QAbstractButton>(window, "newMapping"), Qt::LeftButton);
         }},
        {"opened-add-action", ProductSection::mappings,
         [](MainWindow& window, ScreenContext&) {
             QTest::mouseClick(child<QAbstractButton>(window, "newMapping"), Qt::LeftButton);
             ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
             auto* menu = QApplication::activeModalWidget()->findChild<QMenu*>(QStringLiteral("addActionMenu"));
             ASSERT_NE(menu, nullptr);
             menu->actions().constFirst()->trigger();
         },
         QStringLiteral("stepComposer")},
        {"opened-add-mapping-not-installed", ProductSection::mappings,
         [](MainWindow& window, ScreenContext&) {
             // Spotify has a card here but is not installed: its Add Mapping still starts with Spotify.
             QAbstractButton* add = nullptr;
             for (auto* button : window.findChildren<QAbstractButton*>(QStringLiteral("cardAddMapping")))
                 if (button->accessibleName() == QStringLiteral("Add Mapping for Spotify"))
                     add = button;
             ASSERT_NE(add, nullptr);
             QTest::mouseClick(add, Qt::LeftButton);
             GuidedBuilderView* builder = nullptr;
             ASSERT_TRUE(waitUntil([&] {
                 for (QWidget* shown : QApplication::topLevelWidgets())
                     if (!builder && shown->isVisible())
                         builder = shown->findChild<GuidedBuilderView*>();
                 return builder && !builder->state().loading();
             }));
         },
         QStringLiteral("stepComposer")},
        {"opened-delete-confirmation", ProductSection::mappings,
         [](MainWindow& window, ScreenContext& context) {
             auto* page = window.findChild<ProductMappings*>();
             ASSERT_NE(page, nullptr);
             page->state().chooseLayout(false);
             const auto rows = MappingRow::all(context.model().settings());
             ASSERT_FALSE(rows.isEmpty());
             page->setSelectedMapping(rows.first().id());
             drainMainThread();
             QTest::mouseClick(child<QAbstractButton>(window, "detailDelete"), Qt::LeftButton);
         },
         QStringLiteral("mappingsConfirmation")},
        {"opened-connection-guide", ProductSection::overview,
         [](MainWindow& window, ScreenContext&) {
             QTest::mouseClick(child<QAbstractButton>(window, "connectionGuide"), Qt::LeftButton);
         }},
        {"opened-card-menu", ProductSection::mappings,
         [](MainWindow& window, ScreenContext&) {
             QTest::mouseClick(child<QAbstractButton>(window, "cardOptions"), Qt::LeftButton);
         }},
        {"opened-activity-row-menu", ProductSection::activity,
         [](MainWindow& window, ScreenContext&) {
             // A right click on the first cue's row (from the keyboard its one item would be drawn chosen).
             auto* list = child<QAbstractItemView>(window, "activityList");
             for (int row = 0; row < list->model()->rowCount(); ++row) {
                 const QModelIndex index = list->model()->index(row, 0);
                 if (index.flags() & Qt::ItemIsSelectable) {
                     list->setCurrentIndex(index);
                     break;
                 }
             }
             const QPoint at = list->visualRect(list->currentIndex()).center();
             QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
             QApplication::sendEvent(list->viewport(), &click);
         }},
        {"opened-level-list", ProductSection::activity,
         [](MainWindow& window, ScreenContext&) { child<QComboBox>(window, "activityLevel")->showPopup(); }},
        {"opened-tooltip", ProductSection::mappings,
         [](MainWindow& window, ScreenContext&) {
             auto* options = child<QWidget>(window, "cardOptions");
             QHelpEvent hover(QEvent::ToolTip, options->rect().center(),
                              options->mapToGlobal(options->rect().center()));
             QApplication::sendEvent(options, &hover);
         }},
        {"opened-replace-acceptor", ProductSection::settings,
         [](MainWindow& window, ScreenContext&) {
             QTest::mouseClick(child<QAbstractButton>(window, "requestAutomationImpress"), Qt::LeftButton);
         },
         QStringLiteral("acceptorQuestion")},
        {"opened-startup-notice", ProductSection::overview,
         [](MainWindow& window, ScreenContext&) {
             using Part = StartupNotice::NotLoaded::Part;
             window.showStartupNotice(*StartupNotice::of(
                 {{Part::visualActions, QStringLiteral("This show has 2000 guided actions; Quorvel keeps at most 128."),
                   QStringLiteral("/home/ada/.config/Quorvel/settings.json.unreadable")}}));
         },
         QStringLiteral("startupNotice")},
        {"opened-tray-menu", ProductSection::overview,
         [](MainWindow&, ScreenContext& context) { context.app().quickControls().popup(QPoint(1200, 40)); }},
    };
}

class OpenedScreens : public ::testing::TestWithParam<std::tuple<OpenedCase, ScreenScheme>> {};

TEST_P(OpenedScreens, DrawInTheChosenScheme) {
    const auto& [opened, scheme] = GetParam();
    const bool dark = scheme == ScreenScheme::dark;
    ScreenContext context;
    ProductTheme::shared().setAppearance(dark ? ProductAppearance::dark : ProductAppearance::light);
    std::unique_ptr<MainWindow> window = context.mainWindow(opened.section);
    window->resize(MainWindow::defaultSize);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    drainMainThread();

    const QSet<QWidget*> before = shownWindows();
    opened.open(*window, context);
    QWidget* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* candidate : shownWindows())
            if (!before.contains(candidate) && candidate->windowHandle() && candidate->windowHandle()->isExposed() &&
                (opened.windowName.isEmpty() || candidate->objectName() == opened.windowName))
                shown = candidate;
        return shown != nullptr;
    })) << opened.name;
    drainMainThread();
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();

    const QImage image = shown->grab().toImage();
    QDir().mkpath(QStringLiteral(QUORVEL_SCREENS_DIR));
    image.save(QStringLiteral(QUORVEL_SCREENS_DIR "/") + QString::fromStdString(opened.name) +
               (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
    const double lightness = backgroundLightness(image);
    if (dark)
        EXPECT_LT(lightness, 0.3) << opened.name;
    else
        EXPECT_GT(lightness, 0.7) << opened.name;

    for (QWidget* open : shownWindows())
        if (!before.contains(open))
            open->close();
    window.reset();
    ProductTheme::shared().setAppearance(ProductAppearance::system);
}

INSTANTIATE_TEST_SUITE_P(FromTheMainWindow, OpenedScreens,
                         ::testing::Combine(::testing::ValuesIn(openedCases()),
                                            ::testing::Values(ScreenScheme::light, ScreenScheme::dark)),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name + (std::get<1>(info.param) == ScreenScheme::dark ? "_dark" : "_light");
                         });

} // namespace
