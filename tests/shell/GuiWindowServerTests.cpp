#include "Platform/Gui/GuiWindowServer.hpp"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// Off X11 nobody's windows can be listed, which is not the same as none being shown.
TEST(GuiWindowServer, OffscreenHasNoWindowListButItsDisplay) {
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("offscreen"));
    GuiWindowServer server;
    EXPECT_EQ(server.windowList(), std::nullopt);
    const auto displays = server.displays();
    ASSERT_TRUE(displays.has_value());
    ASSERT_EQ(displays->size(), 1u);
    EXPECT_TRUE(displays->front().isMain);
}

} // namespace
