#include "gnome/GnomeTestEnvironment.hpp"
#include "impress/NativeOfficeShow.hpp"
#include "impress/SentencePrinter.hpp"

#include "Platform/AtSpi/AtSpiWindows.hpp"
#include "Platform/Gui/GuiApplications.hpp"
#include "Platform/Wayland/WaylandApplications.hpp"

#include <gtest/gtest.h>

namespace {

// GNOME's default: LibreOffice in its GTK 3 toolkit, native on the shell's Wayland.
TEST(GnomeImpress, StartNextAndStopDriveTheShowOfAnOfficeNativeOnWayland) {
    if (const auto& reason = GnomeTestEnvironment::unavailableReason())
        GTEST_SKIP() << reason->toStdString();
    NativeOfficeShow show;
    if (const auto why = show.missing())
        GTEST_SKIP() << why->toStdString();
    ASSERT_TRUE(show.prepare()) << show.error().toStdString();
    show.startNextAndStop();
}

// The bus names the office's windows by its program ("soffice") alone, so the desktop cannot tell its Impress from
// another application: the Stop cue still reaches the show, and is done only once the show ended.
TEST(GnomeImpress, AStopCueEndsTheShowOfAnOfficeTheDesktopCannotName) {
    if (const auto& reason = GnomeTestEnvironment::unavailableReason())
        GTEST_SKIP() << reason->toStdString();
    NativeOfficeShow show(true);
    if (const auto why = show.missing())
        GTEST_SKIP() << why->toStdString();
    ASSERT_TRUE(show.prepare()) << show.error().toStdString();
    // The backends the application installs on GNOME.
    GuiApplications desktop(std::make_unique<WaylandApplications>(std::make_shared<AtSpiWindows>()));
    show.startAndStopCuesThroughTheEngine(desktop);
}

} // namespace
