#include "wayland/KWinSession.hpp"
#include "wayland/SharedSessions.hpp"
#include "wayland/SwaySession.hpp"

#include "impress/NativeOfficeShow.hpp"
#include "impress/SentencePrinter.hpp"

#include <gtest/gtest.h>

namespace {

class ImpressOn : public ::testing::TestWithParam<bool> {};

// LibreOffice in its GTK 3 toolkit, native on the compositor (the parameter: sway, else KWin).
TEST_P(ImpressOn, StartNextAndStopDriveTheShowOfAnOfficeNativeOnWayland) {
    const bool sway = GetParam();
    const QString& failure = sway ? SharedSessions::sway().failure() : SharedSessions::kwin().failure();
    if (!failure.isEmpty())
        GTEST_SKIP() << "no compositor: " << failure.toStdString();
    if (sway)
        SharedSessions::sway().enter();
    else
        SharedSessions::kwin().enter();
    NativeOfficeShow show;
    if (const auto why = show.missing())
        GTEST_SKIP() << why->toStdString();
    ASSERT_TRUE(show.prepare()) << show.error().toStdString();
    show.startNextAndStop();
}

INSTANTIATE_TEST_SUITE_P(Desktops, ImpressOn, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sway" : "KWin"; });

} // namespace
