#include "Platform/Gui/SwayWindows.hpp"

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

TEST(SwayTree, ListsEveryViewWithItsProcessTheFocusedFirstAndTheScratchpadHidden) {
    const auto windows = SwayWindows::windowsInTree(QJsonDocument::fromJson(tree));
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0], (DesktopWindow{20, 200, QStringLiteral("OldTool"), QStringLiteral("oldtool"),
                                         QStringLiteral("Old Tool"), true, false}));
    EXPECT_EQ(windows[1], (DesktopWindow{30, 300, QStringLiteral("org.example.Hidden"), {}, QStringLiteral("Hidden"),
                                         false, true}));
    EXPECT_EQ(windows[2], (DesktopWindow{10, 100, QStringLiteral("org.example.Editor"), {}, QStringLiteral("Notes"),
                                         false, false}));
}

TEST(SwayTree, AnUnreachableSocketIsTheReasonNothingComesForward) {
    SwayWindows windows("/nonexistent/sway-ipc.sock");
    EXPECT_EQ(windows.windows(), std::nullopt);
    EXPECT_FALSE(windows.activate(DesktopWindow{10, 100, {}, {}, {}, false, false}));
    EXPECT_EQ(windows.activationUnavailableReason(),
              QStringLiteral("Quorvel cannot reach sway's IPC socket (SWAYSOCK), so it cannot bring applications "
                             "forward."));
}

} // namespace
