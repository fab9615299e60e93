#include "Platform/Backend/WindowTracker.hpp"
#include "Platform/Gui/GuiDisplayServer.hpp"
#include "support/ArrangedWindow.hpp"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Off X11 nobody's windows can be listed, which is not the same as none being shown.
TEST(GuiDisplayServer, OffscreenHasNoWindowListButItsDisplay) {
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("offscreen"));
    GuiDisplayServer server;
    EXPECT_EQ(server.windowList(), std::nullopt);
    const auto displays = server.displays();
    ASSERT_TRUE(displays.has_value());
    ASSERT_EQ(displays->size(), 1u);
    EXPECT_TRUE(displays->front().isMain);
}

// A compositor's channel as the test arranges it: its windows, and their stacking when it tells that.
class ArrangedWindows final : public WindowTracker {
public:
    std::optional<std::vector<DesktopWindow>> windows() override { return listed; }
    std::optional<std::vector<DesktopWindow>> stack() override { return stacked; }
    bool activate(const DesktopWindow&) override { return false; }
    bool minimize(const DesktopWindow&) override { return false; }
    bool restore(const DesktopWindow&) override { return false; }

    std::optional<std::vector<DesktopWindow>> listed, stacked;
};

// Where the compositor stacks and places windows, the list is its stack; this program's own windows keep the number
// they had before the compositor showed them, so a panel found by its title is the same window once it is up.
TEST(GuiDisplayServer, OnAWaylandSessionTheListIsTheCompositorsWithOurOwnWindowsNumberedByUs) {
    auto desktop = std::make_shared<ArrangedWindows>();
    desktop->listed = desktop->stacked =
        std::vector{arrangedWindow(7, 4242, {}, {}, QStringLiteral("Show"), false, false, {0, 0, 800, 600})};
    GuiDisplayServer server(desktop);
    EXPECT_EQ(server.windowPlacesUnavailableReason(), std::nullopt);
    QWindow panel;
    panel.setTitle(QStringLiteral("Quorvel panel"));
    panel.create();

    const auto before = server.windowList();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->size(), 2u);
    EXPECT_EQ(before->at(0), (WindowInfo{7, 4242, 0, QRectF(0, 0, 800, 600), QStringLiteral("Show"), true}));
    const WindowInfo hidden = before->at(1);
    EXPECT_EQ(hidden.ownerProcessIdentifier, getpid());
    EXPECT_EQ(hidden.title, QStringLiteral("Quorvel panel"));
    EXPECT_FALSE(hidden.isOnScreen);
    EXPECT_LE(hidden.number, quint64(0xFFFFFFFFu));

    // Shown: the compositor lists it on top under a number of its own.
    desktop->stacked->insert(
        desktop->stacked->begin(),
        arrangedWindow(8, getpid(), {}, {}, QStringLiteral("Quorvel panel"), false, false, {0, 0, 800, 600}));
    const auto shown = server.windowList();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->size(), 2u);
    EXPECT_EQ(shown->at(0).number, hidden.number);
    EXPECT_TRUE(shown->at(0).isOnScreen);
    EXPECT_EQ(shown->at(1).number, 7u);
}

// A desktop that names windows but neither their places nor their order: no bounds are made up, and it says why.
TEST(GuiDisplayServer, ADesktopThatTellsNoPlacesListsWindowsWithoutBoundsAndSaysWhy) {
    auto desktop = std::make_shared<ArrangedWindows>();
    desktop->listed =
        std::vector{arrangedWindow(1, 4242, {}, {}, QStringLiteral("Editor"), false, false, {10, 10, 300, 200}),
                    arrangedWindow(2, 4243, {}, {}, QStringLiteral("Tucked away"), false, true)};
    GuiDisplayServer server(desktop);
    EXPECT_EQ(server.windowPlacesUnavailableReason(),
              QStringLiteral("This desktop does not tell other programs where windows are or which one is on top."));
    const auto list = server.windowList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(list->at(0), (WindowInfo{1, 4242, 0, QRectF(), QStringLiteral("Editor"), true}));
    EXPECT_FALSE(list->at(1).isOnScreen);

    desktop->listed.reset();
    EXPECT_EQ(server.windowList(), std::nullopt);
    EXPECT_EQ(server.windowPlacesUnavailableReason(), QStringLiteral("Quorvel cannot read this desktop's windows."));
}

} // namespace
