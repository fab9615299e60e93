// The longest names a document may hold, with nowhere to break a line, on every page at the main window's smallest:
// each is wrapped anywhere or shortened, and nothing reaches past its pane.

#include "Shell/MainWindow.hpp"
#include "Shell/ProductWindow.hpp"

#include "Platform/Permissions/ProductPermissions.hpp"
#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"
#include "support/UnbrokenPages.hpp"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Where a widget's right edge lies in `area`'s coordinates.
int rightEdgeIn(const QWidget* widget, const QWidget* area) {
    return widget->mapTo(area, QPoint(widget->width(), 0)).x();
}

class UnbrokenNames : public ::testing::TestWithParam<UnbrokenPage> {};

TEST_P(UnbrokenNames, StayInsideTheirPaneAtTheSmallestWindow) {
    FakeDesktop desktop;
    VarnelModel::Collaborators collaborators;
    collaborators.terminate = [] {};
    VarnelModel model(desktop.keyValueStore(), std::move(collaborators));
    // The document is saved before the window is built, so the pages start out with the long
    // names. The section is then chosen before the case arranges it, and the window takes its
    // final size before it is first shown.
    model.save(unbrokenDocument());
    MainWindow window(model, ProductPermissions::shared(), nullptr, ApplicationCommands{});
    window.content()->setSection(GetParam().section);
    GetParam().arrange(model, window);
    window.resize(ProductWindow::minimumWindowSize);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    drainMainThread();

    // The layout may ask for no more than the smallest width, and the window must really have that
    // width: a larger minimum would widen it and make the checks below too easy.
    EXPECT_LE(window.minimumSizeHint().width(), ProductWindow::minimumWindowSize.width());
    EXPECT_EQ(window.width(), ProductWindow::minimumWindowSize.width());
    for (const QScrollArea* scroll : window.findChildren<QScrollArea*>()) {
        // Scroll areas on pages not in front, or with no content, have nothing to measure.
        if (!scroll->isVisibleTo(&window) || !scroll->widget())
            continue;
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << scroll->objectName().toStdString();
        QStringList past;
        for (const QWidget* widget : scroll->widget()->findChildren<QWidget*>()) {
            // An edge equal to the viewport's width still fits: a widget at x 10 and 90 wide ends
            // at 100, which passes in a viewport of 100.
            if (widget->isVisibleTo(&window) && rightEdgeIn(widget, scroll->viewport()) > scroll->viewport()->width())
                past.append(QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName());
        }
        EXPECT_TRUE(past.isEmpty()) << scroll->objectName().toStdString()
                                    << " shows past its right edge: " << past.join(QStringLiteral(", ")).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, UnbrokenNames, ::testing::ValuesIn(unbrokenPages()),
                         [](const ::testing::TestParamInfo<UnbrokenPage>& info) {
                             // GoogleTest takes only letters, digits and underscores in a case's
                             // name, so dashes are replaced.
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
