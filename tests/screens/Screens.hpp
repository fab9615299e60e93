#pragma once

// Screenshots of every window and page, in light and dark, written to <build>/screens/<name>-<light|dark>.png.
//
// Registering shots from your own file (tests/screens/<Page>Screens.cpp):
//
//     #include "screens/Screens.hpp"
//
//     namespace {
//     std::vector<ScreenShot> mappingShots() {
//         return {
//             {"mappings-list", QSize(1060, 730), [](ScreenContext& context) -> std::unique_ptr<QWidget> {
//                  auto window = context.mainWindow(ProductSection::mappings);   // or any top-level widget
//                  return window;
//              }},
//         };
//     }
//     } // namespace
//     QUORVEL_SCREENS(Mappings, mappingShots());
//
// Each shot builds a fresh top-level widget for each scheme; the framework applies the scheme, sizes and shows it,
// lets queued refreshes run and grabs it. The context holds a fake desktop (the platform for the shot), a model
// loaded with realisticSettings() (tests/screens/ScreenSettings.hpp) and a few cues and log lines. The font is
// DejaVu Sans at 13 px, the pixel ratio 1, animations and the cursor blink off. A shot fails when its image is blank.

#include "screens/ScreenSettings.hpp"

#include "Engine/VarnelModel.hpp"
#include "ViewKit/State/ProductSection.hpp"
#include "support/FakeDesktop.hpp"

#include <QSize>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

class MainWindow;
class ProductPermissions;
class VarnelApp;

// What a shot is drawn from; one per shot and scheme.
class ScreenContext {
public:
    ScreenContext();
    ~ScreenContext();

    FakeDesktop& desktop() { return m_desktop; }
    // The application (not launched: no tray, no window yet) and its model.
    VarnelApp& app() { return *m_app; }
    VarnelModel& model();
    ProductPermissions& permissions();
    // The main window "Quorvel" showing a section.
    std::unique_ptr<MainWindow> mainWindow(ProductSection section);

private:
    FakeDesktop m_desktop;
    std::unique_ptr<VarnelApp> m_app;
};

struct ScreenShot {
    // The file name's stem, such as "main-overview".
    std::string name;
    // An empty size takes the widget's own size hint.
    QSize size;
    std::function<std::unique_ptr<QWidget>(ScreenContext&)> build;
};

enum class ScreenScheme { light, dark };

// The shot's widget built in `context`, sized, shown, and its queued refreshes and layouts settled.
std::unique_ptr<QWidget> showShot(const ScreenShot& shot, ScreenContext& context);

using ScreenCase = std::tuple<ScreenShot, ScreenScheme>;

// gtest prints parameters; a shot prints as its name.
inline void PrintTo(const ScreenShot& shot, std::ostream* out) {
    *out << shot.name;
}

class Screens : public ::testing::TestWithParam<ScreenCase> {};

// "main_overview_dark": a test name from the shot and the scheme.
std::string screenCaseName(const ::testing::TestParamInfo<ScreenCase>& info);

#define QUORVEL_SCREENS(prefix, shots)                                                                                 \
    INSTANTIATE_TEST_SUITE_P(                                                                                          \
        prefix, Screens,                                                                                               \
        ::testing::Combine(::testing::ValuesIn(shots), ::testing::Values(ScreenScheme::light, ScreenScheme::dark)),    \
        screenCaseName)
