// The main window with the keyboard alone: Tab visits each page's controls once each, in reading order, and Shift+Tab
// walks back the same way; a list is one stop whose rows the arrow keys walk and whose row actions have keys; Return
// presses the focused button as Space does.

#include "shell/ShownMainWindow.hpp"

#include "Pages/Mappings/MappingListPane.hpp"
#include "Pages/Mappings/ProductMappings.hpp"
#include "Shell/ProductSidebar.hpp"
#include "support/SpokenName.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class KeyboardWindow : public ShownMainWindow {
protected:
    void SetUp() override {
        ShownMainWindow::SetUp();
        model->record(QStringLiteral("Receiver stopped."));
    }

    QWidget* focused() const { return QApplication::focusWidget(); }
    // What a screen reader says of where the focus is: the focused widget's name.
    QString focusName() const { return focused() ? spokenName(focused()) : QStringLiteral("(nothing)"); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), Qt::Key(key), modifiers);
        drainMainThread();
    }
    // The stops Tab (or Shift+Tab) visits from the sidebar until it is back there.
    std::vector<std::string> tabCycle(bool backwards = false) {
        window->content()->sidebar()->list()->setFocus(Qt::TabFocusReason);
        std::vector<std::string> names;
        for (int stop = 0; stop < 60; ++stop) {
            press(backwards ? Qt::Key_Backtab : Qt::Key_Tab);
            if (focused() == window->content()->sidebar()->list())
                return names;
            names.push_back(focusName().toStdString());
        }
        names.push_back("(no way back to the sidebar)");
        return names;
    }
};

struct PageStops {
    const char* name;
    ProductSection section;
    std::vector<std::string> stops;
};

class TabOrderOfPage : public KeyboardWindow, public ::testing::WithParamInterface<PageStops> {};

TEST_P(TabOrderOfPage, VisitsEachControlOnceInReadingOrderAndBackwardsTheSame) {
    show(GetParam().section);
    const auto forwards = tabCycle();
    EXPECT_EQ(forwards, GetParam().stops);
    auto backwards = tabCycle(true);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, forwards);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TabOrderOfPage,
    ::testing::Values(
        PageStops{"Overview",
                  ProductSection::overview,
                  {"Start Receiver", "Copy IP address", "Copy UDP port", "Connection Guide", "Attention Required",
                   "Open Mappings", "Manage Permissions", "View Activity"}},
        PageStops{"Mappings",
                  ProductSection::mappings,
                  {"New Mapping", "Search mappings", "Applications", "Sequences", "New Sequence", "LibreOffice Impress",
                   "LibreOffice Impress options", "Add Mapping for LibreOffice Impress", "Local Scripts",
                   "Add Mapping for Local Scripts", "Spotify", "Spotify options", "Add Mapping for Spotify",
                   "Add Application"}},
        PageStops{"Activity",
                  ProductSection::activity,
                  {"Operations", "Copy Results", "Clear Log", "Search activity", "All levels", "Cues and log lines"}},
        PageStops{"Settings",
                  ProductSection::settings,
                  {"Start receiver when Quorvel opens", "Open Quorvel at login", "Return to ZEDI after presentation",
                   "Restore ZEDI external output", "System", "Local UDP port", "Refresh",
                   "Turn on accessibility support", "Turn on Impress control", "What\u2019s New", "About"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST_F(KeyboardWindow, TheMappingListIsOneStopWhoseRowsTheArrowsWalkAndWhoseActionsHaveKeys) {
    showFlatMappings();
    auto* page = qobject_cast<ProductMappings*>(window->content()->page(ProductSection::mappings));
    QListView* list = page->listPane()->list();
    list->setCurrentIndex(list->model()->index(0, 0));
    drainMainThread();
    EXPECT_EQ(tabCycle(), (std::vector<std::string>{"New Mapping", "Search mappings", "All Mappings", "Mappings",
                                                    "Copy Address", "Delete", "Edit", "Test Action", "Duplicate"}))
        << "the rows' copy controls and switches are no stops of their own";

    list->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_FALSE(model->settings().mappings.at(0).enabled()) << "Space switches the current row";
    press(Qt::Key_Space);
    EXPECT_TRUE(model->settings().mappings.at(0).enabled());
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(desktop.clipboard().text(), QStringLiteral("/keynote/stop")) << "Ctrl+C copies the row's address";
    press(Qt::Key_Down);
    EXPECT_EQ(page->selectedMapping(), model->settings().mappings.at(1).id);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(desktop.clipboard().text(), QStringLiteral("/spotify/pause"));
}

TEST_F(KeyboardWindow, ReturnAndEnterPressTheFocusedButton) {
    show(ProductSection::overview);
    auto* guide = window->findChild<QAbstractButton*>(QStringLiteral("connectionGuide"));
    guide->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    QPointer<QDialog> sheet = window->findChild<QDialog*>(QStringLiteral("connectionGuideSheet"));
    ASSERT_TRUE(sheet && sheet->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    EXPECT_EQ(focusName(), "Copy IP address") << "the guide reads from the top";
    press(Qt::Key_Return);
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << "Return means Done there";
    drainMainThread();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    window->findChild<QAbstractButton*>(QStringLiteral("viewActivity"))->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    EXPECT_EQ(window->content()->section(), ProductSection::activity);
}

} // namespace
