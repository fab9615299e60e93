#include "Handoff/TransitionMask.hpp"
#include "Platform/Gui/GuiDisplayServer.hpp"
#include "Platform/Gui/GuiMaskSurface.hpp"
#include "Platform/Platform.hpp"
#include "Platform/X11/X11WindowList.hpp"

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
#include <ostream>
#include <unistd.h>

void PrintTo(const WindowInfo& window, std::ostream* out) {
    const QRectF& r = window.bounds;
    *out << "{number " << window.number << ", pid " << window.ownerProcessIdentifier << ", layer " << window.layer
         << ", bounds " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ", \""
         << window.title.toStdString() << "\", " << (window.isOnScreen ? "on screen" : "off screen") << "}";
}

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

// Tests that need a real X server; skipped without one.
class OnXServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !connection())
            GTEST_SKIP() << "needs a real X server (DISPLAY)";
        screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
    }

    QScreen* screen = nullptr;
};

class MaskWindow : public OnXServer {
protected:
    void SetUp() override {
        OnXServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        operatorWindow.show();
        operatorWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&operatorWindow));
        operatorWindow.field->setFocus();
        focusBefore = inputFocus();
        ASSERT_EQ(QGuiApplication::focusWindow(), operatorWindow.windowHandle());
    }

    OperatorWindow operatorWindow;
    xcb_window_t focusBefore = XCB_NONE;
};

TEST_F(MaskWindow, CoversTheScreenInBlackAboveEverythingWithoutTakingFocusOrInput) {
    const QRect frame = screen->geometry();
    GuiMaskSurface surface;
    auto panel = surface.createPanel(GuiDisplayServer::identifier(*screen), frame,
                                     QStringLiteral("Quorvel audience mask 0F6A7E64-TEST"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->frame(), QRectF(frame));
    EXPECT_FALSE(panel->isVisible());

    panel->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isUnoccluded(); }, 3000));
    const auto number = xcb_window_t(panel->windowId());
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
    EXPECT_EQ(surface.createPanel(GuiDisplayServer::identifier(*screen) + 1, screen->geometry(), QStringLiteral("x")),
              nullptr);
}

// The window list as read from the X server itself.
class WindowList : public OnXServer {
protected:
    std::vector<WindowInfo> list() {
        auto windows = server.windowList();
        EXPECT_TRUE(windows.has_value());
        return windows.value_or(std::vector<WindowInfo>{});
    }
    // Where the window with that title is in the list, front first, when it is on screen.
    std::optional<std::size_t> place(const QString& title) {
        const auto windows = list();
        const auto found = std::find_if(windows.cbegin(), windows.cend(), [&title](const WindowInfo& window) {
            return window.title == title && window.isOnScreen;
        });
        return found == windows.cend() ? std::nullopt : std::optional(std::size_t(found - windows.cbegin()));
    }
    // The window with that title listed off screen.
    std::optional<WindowInfo> offScreen(const QString& title) {
        const auto windows = list();
        const auto found = std::find_if(windows.cbegin(), windows.cend(), [&title](const WindowInfo& window) {
            return window.title == title && !window.isOnScreen;
        });
        return found == windows.cend() ? std::nullopt : std::optional(*found);
    }

    // The X server Qt runs on, as the x11 session's backends read it.
    GuiDisplayServer server{nullptr, std::make_shared<X11WindowList>(qgetenv("DISPLAY"))};
};

TEST_F(WindowList, TheShownMaskComesFirstAboveAnOrdinaryWindowAndNeitherOnceHidden) {
    const QString ordinaryTitle = QStringLiteral("Quorvel window list · ordinary – 1");
    QWidget ordinary;
    ordinary.setWindowTitle(ordinaryTitle);
    ordinary.setGeometry(120, 90, 400, 300);
    ordinary.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ordinary));

    const QString maskTitle = QStringLiteral("Quorvel audience mask 5C1F0D2A-LIST");
    const QRect frame = screen->geometry();
    GuiMaskSurface surface;
    auto panel = surface.createPanel(GuiDisplayServer::identifier(*screen), frame, maskTitle);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(place(maskTitle), std::nullopt) << "created but not shown";
    // Yet listed, so it can be looked up before it is ordered front.
    const auto hidden = offScreen(maskTitle);
    ASSERT_TRUE(hidden.has_value());
    EXPECT_EQ(hidden->ownerProcessIdentifier, getpid());

    panel->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isUnoccluded(); }, 3000));
    const WindowInfo mask{.number = panel->windowId(),
                          .ownerProcessIdentifier = getpid(),
                          .bounds = QRectF(frame),
                          .title = maskTitle};
    ASSERT_NE(mask.number, 0u);
    EXPECT_EQ(hidden->number, mask.number);
    auto windows = list();
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows.front(), mask);
    EXPECT_EQ(std::count_if(windows.cbegin(), windows.cend(),
                            [&](const WindowInfo& window) { return window.title == maskTitle; }),
              1);
    EXPECT_EQ(offScreen(maskTitle), std::nullopt);

    const auto below = place(ordinaryTitle);
    ASSERT_TRUE(below.has_value());
    EXPECT_GT(*below, 0u);
    EXPECT_EQ(list()[*below], (WindowInfo{.number = quint64(ordinary.winId()),
                                          .ownerProcessIdentifier = getpid(),
                                          .bounds = QRectF(ordinary.frameGeometry()),
                                          .title = ordinaryTitle}));

    panel->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !place(maskTitle); }, 2000));
    ordinary.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !place(ordinaryTitle); }, 2000));
}

TEST_F(WindowList, TheMaskFindsItsFreshPanelBeforeOrderingItFront) {
    // The mask reads the window list through the platform, as it does in the application.
    struct Installed {
        DisplayServer& before = platform().displayServer();
        explicit Installed(DisplayServer& server) { platform().setDisplayServer(server); }
        ~Installed() { platform().setDisplayServer(before); }
    } installed(server);
    const QString title = QStringLiteral("Quorvel audience mask 9B3E27C1-FIND");
    GuiMaskSurface surface;
    auto panel = surface.createPanel(GuiDisplayServer::identifier(*screen), screen->geometry(), title);
    ASSERT_NE(panel, nullptr);
    const auto found = TransitionMask::globalWindowID(title);
    EXPECT_FALSE(panel->isVisible());
    panel->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isUnoccluded(); }, 3000));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, panel->windowId());
    panel->close();
}

// Windows made on a connection of the test's own, as a window manager and other clients leave them; all go when it
// closes.
class RawWindows : public WindowList {
protected:
    void SetUp() override {
        WindowList::SetUp();
        if (IsSkipped())
            return;
        x.reset(xcb_connect(nullptr, nullptr));
        ASSERT_EQ(xcb_connection_has_error(x.get()), 0);
        rootWindow = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
    }

    xcb_window_t create(xcb_window_t parent, const QRect& geometry, int border = 0, bool overrideRedirect = false,
                        uint16_t windowClass = XCB_WINDOW_CLASS_INPUT_OUTPUT) {
        const xcb_window_t window = xcb_generate_id(x.get());
        const uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, parent, int16_t(geometry.x()), int16_t(geometry.y()),
                          uint16_t(geometry.width()), uint16_t(geometry.height()),
                          windowClass == XCB_WINDOW_CLASS_INPUT_ONLY ? 0 : uint16_t(border), windowClass,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
        return window;
    }
    xcb_atom_t atom(const char* name) {
        auto reply =
            owned(xcb_intern_atom_reply(x.get(), xcb_intern_atom(x.get(), 0, uint16_t(strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    void set(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int format, uint32_t length, const void* data) {
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, property, type, uint8_t(format), length, data);
    }
    // Returns once the server has done everything asked so far.
    void sync() { free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr)); }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x{nullptr, &xcb_disconnect};
    xcb_window_t rootWindow = XCB_NONE;
};

struct RawCase {
    const char* name;
    int depth; // 0: a top-level of its own; 1: the client of a frame; 2: inside a frame's inner window
    int border;
    bool overrideRedirect;
    uint32_t wmState; // 0: none, 1: normal, 3: iconic
    std::optional<uint32_t> pid;
    const char* netName; // UTF-8, or null
    const char* wmName;  // Latin-1, or null
    pid_t expectedPid;
    QString expectedTitle;
    bool netNameAsString = false; // set with the wrong type
};

void PrintTo(const RawCase& c, std::ostream* out) {
    *out << c.name;
}

class RawWindowList : public RawWindows, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawWindowList, ListsTheTopLevelAtItsPlaceUnderItsClient) {
    const RawCase& c = GetParam();
    const QRect outer(300, 200, 640, 400);
    const xcb_window_t top = create(rootWindow, outer, c.border, c.overrideRedirect);
    xcb_window_t client = top;
    for (int level = 0; level < c.depth; ++level) {
        client = create(client, QRect(4, 24, 600, 360));
        xcb_map_window(x.get(), client);
    }
    // A sibling without WM_STATE ahead of the client, as frames hold their decorations.
    if (c.depth > 0)
        xcb_map_window(x.get(), create(top, QRect(0, 0, 640, 20)));
    if (c.wmState) {
        const uint32_t state[] = {c.wmState, XCB_NONE};
        set(client, atom("WM_STATE"), atom("WM_STATE"), 32, 2, state);
    }
    if (c.pid)
        set(client, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &*c.pid);
    if (c.netName)
        set(client, atom("_NET_WM_NAME"), c.netNameAsString ? xcb_atom_t(XCB_ATOM_STRING) : atom("UTF8_STRING"), 8,
            uint32_t(strlen(c.netName)), c.netName);
    if (c.wmName)
        set(client, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(strlen(c.wmName)), c.wmName);
    const std::size_t before = list().size();
    xcb_map_window(x.get(), top);
    sync();

    // Made last, so on top. Qt scales the X pixels by the screen's ratio.
    const auto windows = list();
    ASSERT_EQ(windows.size(), before + 1);
    const qreal ratio = screen->devicePixelRatio();
    const QSizeF extent(outer.width() + 2 * c.border, outer.height() + 2 * c.border);
    EXPECT_EQ(windows.front(), (WindowInfo{.number = client,
                                           .ownerProcessIdentifier = c.expectedPid,
                                           .bounds = QRectF(QPointF(outer.topLeft()) / ratio, extent / ratio),
                                           .title = c.expectedTitle,
                                           .isOnScreen = c.wmState != 3}));
}

INSTANTIATE_TEST_SUITE_P(Clients, RawWindowList,
                         ::testing::Values(RawCase{"Framed", 1, 0, false, 1, 4242, "ZEDI – Output · 1", "ZEDI Output",
                                                   4242, QStringLiteral("ZEDI – Output · 1")},
                                           RawCase{"TwoLevelsIntoTheFrame", 2, 0, false, 1, std::nullopt, nullptr,
                                                   "Caf\xe9", 0, QStringLiteral("Café")},
                                           RawCase{"Iconic", 1, 0, false, 3, 77, nullptr, nullptr, 77, QString()},
                                           RawCase{"NetNameOfTheWrongType", 1, 0, false, 1, std::nullopt, "Wrong",
                                                   "Right", 0, QStringLiteral("Right"), true},
                                           RawCase{"UnframedWithABorder", 0, 3, false, 0, 4243, "Plain", nullptr, 4243,
                                                   QStringLiteral("Plain")},
                                           RawCase{"OverrideRedirect", 0, 0, true, 0, 4244, nullptr, "Tip", 4244,
                                                   QStringLiteral("Tip")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RawWindows, InputOnlyAndUnmappedWindowsAreNotListed) {
    const std::size_t before = list().size();
    const xcb_window_t inputOnly =
        create(rootWindow, QRect(QPoint(0, 0), screen->geometry().size()), 0, false, XCB_WINDOW_CLASS_INPUT_ONLY);
    xcb_map_window(x.get(), inputOnly);
    const xcb_window_t unmapped = create(rootWindow, QRect(10, 10, 100, 100));
    // Mapped inside an unmapped parent: not viewable.
    xcb_map_window(x.get(), create(unmapped, QRect(0, 0, 50, 50)));
    sync();
    EXPECT_EQ(list().size(), before);
}

} // namespace
