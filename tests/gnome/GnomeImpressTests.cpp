#include "gnome/GnomeTestEnvironment.hpp"
#include "impress/NativeOfficeShow.hpp"
#include "impress/SentencePrinter.hpp"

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

} // namespace
