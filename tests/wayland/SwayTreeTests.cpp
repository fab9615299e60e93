/*
 * Checks how sway's window tree becomes the two lists the program works with, and what is left
 * when sway cannot be asked. The first two tests hand a fixed JSON answer straight to the static
 * parsers, so they need no compositor: one reads the flat list with the focused window first, the
 * other the drawing order from front to back. The last test builds an object on a socket path that
 * does not exist and goes through its instance calls. No state passes between the tests, so they
 * can run in any order.
 */
#include "Platform/Wayland/Sway/SwayWindows.hpp"
#include "support/ArrangedWindow.hpp"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// A get_tree answer as sway 1.7 gives it, cut to the fields read: a tiled native window, a focused floating Xwayland
// one, a window in the scratchpad, and a container and a workspace that are no windows.
const char* tree = R"({"id": 1, "type": "root", "nodes": [
  {"id": 2, "type": "output", "name": "__i3", "nodes": [
    {"id": 3, "type": "workspace", "name": "__i3_scratch", "nodes": [], "floating_nodes": [
      {"id": 30, "type": "floating_con", "pid": 300, "app_id": "org.example.Hidden", "name": "Hidden",
       "focused": false, "nodes": []}]}]},
  {"id": 4, "type": "output", "name": "HEADLESS-1", "nodes": [
    {"id": 5, "type": "workspace", "name": "1", "nodes": [
      {"id": 6, "type": "con", "pid": 0, "nodes": [
        {"id": 10, "type": "con", "pid": 100, "app_id": "org.example.Editor", "name": "Notes",
         "focused": false, "nodes": []}]}],
     "floating_nodes": [
      {"id": 20, "type": "floating_con", "pid": 200, "app_id": null, "name": "Old Tool", "focused": true,
       "window_properties": {"class": "OldTool", "instance": "oldtool"}, "nodes": []}]}]}]})";

// Of the nine nodes only 10, 20 and 30 are windows. Container 6 has pid 0 and is left out, yet
// window 10 lies inside it, so the walk has to descend through nodes it does not list.
TEST(SwayTree, ListsEveryViewWithItsProcessTheFocusedFirstAndTheScratchpadHidden) {
    const auto windows = SwayWindows::windowsInTree(QJsonDocument::fromJson(tree));
    // Fatal on a wrong count, because the checks below index up to windows[2].
    ASSERT_EQ(windows.size(), 3u);
    // With app_id null, the name comes from the class in window_properties and the instance fills
    // the fourth argument; native windows leave that one empty.
    EXPECT_EQ(windows[0], arrangedWindow(20, 200, QStringLiteral("OldTool"), QStringLiteral("oldtool"),
                                         QStringLiteral("Old Tool"), true, false));
    // Behind the focused window the others keep tree order: 30 sits under the first output, so it
    // precedes 10 although it is hidden.
    EXPECT_EQ(windows[1],
              arrangedWindow(30, 300, QStringLiteral("org.example.Hidden"), {}, QStringLiteral("Hidden"), false, true));
    EXPECT_EQ(windows[2],
              arrangedWindow(10, 100, QStringLiteral("org.example.Editor"), {}, QStringLiteral("Notes"), false, false));
}

// Two outputs side by side. The first shows workspace 1 (a tiled window under two floating ones, the later one on
// top) and hides workspace 3; the second shows workspace 2, where a full-screen window covers a tiled one.
const char* stackedTree = R"({"id": 1, "type": "root", "nodes": [
  {"id": 2, "type": "output", "name": "__i3", "nodes": [
    {"id": 3, "type": "workspace", "name": "__i3_scratch", "nodes": [], "floating_nodes": [
      {"id": 30, "type": "floating_con", "pid": 300, "name": "Hidden", "visible": false, "nodes": [],
       "rect": {"x": 0, "y": 0, "width": 0, "height": 0}}]}]},
  {"id": 4, "type": "output", "name": "HEADLESS-1", "nodes": [
    {"id": 5, "type": "workspace", "name": "1", "nodes": [
      {"id": 10, "type": "con", "pid": 100, "name": "Tiled", "visible": true, "nodes": [],
       "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}}],
     "floating_nodes": [
      {"id": 20, "type": "floating_con", "pid": 200, "name": "Lower", "visible": true, "nodes": [],
       "rect": {"x": 100, "y": 100, "width": 300, "height": 200}},
      {"id": 21, "type": "floating_con", "pid": 200, "name": "Upper", "visible": true, "nodes": [],
       "rect": {"x": 150, "y": 150, "width": 300, "height": 200}}]},
    {"id": 6, "type": "workspace", "name": "3", "nodes": [
      {"id": 50, "type": "con", "pid": 500, "name": "Elsewhere", "visible": false, "nodes": [],
       "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}}], "floating_nodes": []}]},
  {"id": 7, "type": "output", "name": "HEADLESS-2", "nodes": [
    {"id": 8, "type": "workspace", "name": "2", "nodes": [
      {"id": 41, "type": "con", "pid": 410, "name": "Covered", "visible": false, "nodes": [],
       "rect": {"x": 1920, "y": 0, "width": 960, "height": 1080}},
      {"id": 40, "type": "con", "pid": 400, "name": "Show", "visible": true, "fullscreen_mode": 1, "nodes": [],
       "rect": {"x": 1920, "y": 0, "width": 1920, "height": 1080}}], "floating_nodes": []}]}]})";

TEST(SwayTree, StacksWindowsAsSwayDrawsThemWithTheirPlacesAndThoseOutOfSightLast) {
    const auto stack = SwayWindows::stackInTree(QJsonDocument::fromJson(stackedTree));
    std::vector<quint64> ids;
    for (const DesktopWindow& window : stack)
        ids.push_back(window.id);
    // Within workspace 1 the order is the reverse of the tree's: floating 21 was listed after 20
    // and so lies above it, and tiled 10 is below both. Window 40 follows from the second output.
    // The unseen ones close the list in tree order: 30, 50, 41.
    EXPECT_EQ(ids, (std::vector<quint64>{21, 20, 10, 40, 30, 50, 41}));
    // Places are in the layout shared by all outputs: x is 1920 because the first output is 1920
    // wide.
    EXPECT_EQ(stack[3].bounds, QRectF(1920, 0, 1920, 1080));
    EXPECT_TRUE(stack[3].onScreen);
    EXPECT_EQ(stack[0].bounds, QRectF(150, 150, 300, 200));
    // Indexes 4 to 6 are the scratchpad window, the one on the workspace not shown and the one
    // under the full-screen window.
    for (std::size_t i = 4; i < stack.size(); ++i)
        EXPECT_FALSE(stack[i].onScreen) << stack[i].title.toStdString();
}

TEST(SwayTree, AnUnreachableSocketIsTheReasonNothingComesForward) {
    SwayWindows windows("/nonexistent/sway-ipc.sock");
    // No value is different from an empty list, which would mean that sway answered and has no
    // windows.
    EXPECT_EQ(windows.windows(), std::nullopt);
    EXPECT_EQ(windows.stack(), std::nullopt);
    EXPECT_FALSE(windows.activate(arrangedWindow(10, 100, {}, {}, {}, false, false)));
    EXPECT_EQ(windows.activationUnavailableReason(),
              QStringLiteral("Quorvel cannot reach sway's IPC socket (SWAYSOCK), so it cannot bring applications "
                             "forward."));
}

} // namespace
