#include "Platform/Gui/GuiMaskSurface.hpp"
#include "Platform/Gui/GuiWindowServer.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace {

template <class Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;
template <class Reply> ReplyPtr<Reply> owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t root() {
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

xcb_window_t inputFocus() {
    auto reply = owned(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
    return reply ? reply->focus : XCB_NONE;
}

QRect serverGeometry(xcb_window_t window) {
    auto reply = owned(xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), window), nullptr));
    return reply ? QRect(reply->x, reply->y, reply->width, reply->height) : QRect();
}

// The root's children, bottom to top.
std::vector<xcb_window_t> stacking() {
    auto reply = owned(xcb_query_tree_reply(connection(), xcb_query_tree(connection(), root()), nullptr));
    if (!reply)
        return {};
    const auto* children = xcb_query_tree_children(reply.get());
    return {children, children + xcb_query_tree_children_length(reply.get())};
}

// A plain window with a text field, as the operator's focused window.
class OperatorWindow : public QWidget {
public:
    OperatorWindow() {
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(field);
        setGeometry(200, 150, 480, 320);
    }

    int presses = 0;
    QLineEdit* field = new QLineEdit;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

bool allBlack(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); y += 7)
        for (int x = area.left(); x <= area.right(); x += 7)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0)
                return false;
    return true;
}

class MaskWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !connection())
            GTEST_SKIP() << "needs a real X server (DISPLAY)";
        screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        operatorWindow.show();
        operatorWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&operatorWindow));
        operatorWindow.field->setFocus();
        focusBefore = inputFocus();
        ASSERT_EQ(QGuiApplication::focusWindow(), operatorWindow.windowHandle());
    }

    QScreen* screen = nullptr;
    OperatorWindow operatorWindow;
    xcb_window_t focusBefore = XCB_NONE;
};

TEST_F(MaskWindow, CoversTheScreenInBlackAboveEverythingWithoutTakingFocusOrInput) {
    const QRect frame = screen->geometry();
    GuiMaskSurface surface;
    auto panel = surface.createPanel(GuiWindowServer::identifier(*screen), frame,
                                     QStringLiteral("Quorvel audience mask 0F6A7E64-TEST"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->frame(), QRectF(frame));
    EXPECT_FALSE(panel->isVisible());

    panel->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isUnoccluded(); }, 3000));
    const auto number = xcb_window_t(panel->windowNumber());
    ASSERT_NE(number, 0u);
    EXPECT_TRUE(panel->isVisible());

    // The X server's own view: exactly the screen, override-redirect, on top of the stack.
    (void)QTest::qWaitFor([&] { return serverGeometry(number) == frame; }, 2000);
    EXPECT_EQ(serverGeometry(number), frame);
    auto attributes =
        owned(xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), number), nullptr));
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->override_redirect);
    EXPECT_EQ(attributes->map_state, XCB_MAP_STATE_VIEWABLE);
    ASSERT_FALSE(stacking().empty());
    EXPECT_EQ(stacking().back(), number);

    // Black over the whole screen, the operator's white window included.
    const QRect area(QPoint(0, 0), frame.size());
    EXPECT_TRUE(QTest::qWaitFor([&] { return allBlack(screen->grabWindow(0).toImage(), area); }, 3000));

    // No input region, so a real click reaches the window underneath.
    auto shape = owned(xcb_shape_get_rectangles_reply(
        connection(), xcb_shape_get_rectangles(connection(), number, XCB_SHAPE_SK_INPUT), nullptr));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->rectangles_len, 0);
    const QPoint inside = operatorWindow.geometry().center() + QPoint(0, 100);
    xcb_test_fake_input(connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), inside.x(), inside.y(), 0);
    xcb_test_fake_input(connection(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection());
    EXPECT_TRUE(QTest::qWaitFor([&] { return operatorWindow.presses == 1; }, 2000));

    // The focus never moved.
    EXPECT_EQ(inputFocus(), focusBefore);
    EXPECT_EQ(QGuiApplication::focusWindow(), operatorWindow.windowHandle());
    EXPECT_TRUE(operatorWindow.field->hasFocus());

    panel->close();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage image = screen->grabWindow(0).toImage();
            return (image.pixel(operatorWindow.geometry().center()) & 0xFFFFFF) == 0xFFFFFF;
        },
        3000))
        << "the operator's window shows again";
    panel->show(); // closed for good
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(inputFocus(), focusBefore);
}

TEST(MaskWindowSurface, NoPanelOnAnUnknownDisplay) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    GuiMaskSurface surface;
    EXPECT_EQ(surface.createPanel(GuiWindowServer::identifier(*screen) + 1, screen->geometry(), QStringLiteral("x")),
              nullptr);
}

} // namespace
