/*
 * Drives a real LibreOffice slide show on sway and on KWin, first directly and then by cues
 * through the engine. The fixture joins the shared compositor and prepares the show; the steps and
 * checks are in NativeOfficeShow, shared by both tests.
 */
#include "wayland/KWinSession.hpp"
#include "wayland/SharedSessions.hpp"
#include "wayland/SwaySession.hpp"

#include "impress/NativeOfficeShow.hpp"
#include "impress/SentencePrinter.hpp"

#include "Platform/Backend/BackendSet.hpp"
#include "Platform/Gui/GuiApplications.hpp"
#include "Platform/Wayland/WaylandApplications.hpp"

#include <gtest/gtest.h>

namespace {

// LibreOffice in its GTK 3 toolkit, native on the compositor (the parameter: sway, else KWin).
class ImpressOn : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const QString& failure = sway ? SharedSessions::sway().failure() : SharedSessions::kwin().failure();
        if (!failure.isEmpty())
            GTEST_SKIP() << "no compositor: " << failure.toStdString();
        if (sway)
            SharedSessions::sway().enter();
        else
            SharedSessions::kwin().enter();
        // Something missing skips the test, while a show that is there but cannot be prepared
        // fails it. Both come after enter(), so the office is started with the compositor's
        // variables in place.
        if (const auto why = show.missing())
            GTEST_SKIP() << why->toStdString();
        ASSERT_TRUE(show.prepare()) << show.error().toStdString();
    }

    const bool sway = GetParam();
    NativeOfficeShow show;
};

TEST_P(ImpressOn, StartNextAndStopDriveTheShowOfAnOfficeNativeOnWayland) {
    show.startNextAndStop();
}

// With the backends the application installs on this compositor.
TEST_P(ImpressOn, AStopCueThroughTheEngineEndsTheShow) {
    // Takes just the window tracker; the rest of the backend set is dropped at the end of this
    // statement.
    GuiApplications desktop(
        std::make_unique<WaylandApplications>(sway ? wlrootsBackends().windows : kwinBackends().windows));
    show.startAndStopCuesThroughTheEngine(desktop);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ImpressOn, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sway" : "KWin"; });

} // namespace
