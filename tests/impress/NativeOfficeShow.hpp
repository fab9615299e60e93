#pragma once

#include "impress/ImpressStage.hpp"

#include "Platform/Applications.hpp"
#include "Platform/Office/Impress/ImpressPresenter.hpp"
#include "support/SavedEnvironment.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// LibreOffice as a user of a Wayland desktop runs it: its GTK 3 toolkit, native on the compositor this process points
// at (WAYLAND_DISPLAY), never on Xwayland; a stage of its own (profile, pipe, HOME, bus) and the presenter that drives
// it as the cue engine does. The process's environment comes back when it goes.
class NativeOfficeShow {
public:
    // `desktopBus`: the office joins this process's session bus, as a user's does, so that the desktop's
    // accessibility bus sees its windows; else a bus of the stage's own.
    explicit NativeOfficeShow(bool desktopBus = false);
    // Why it cannot run here; none when it can.
    std::optional<QString> missing() const;
    // Prepares the stage; false with the reason in error().
    bool prepare();
    const QString& error() const { return m_stage.error(); }

    // Start, Next and Stop as the cues send them to a six-slide deck the office opened: each step is seen in the
    // office, and Stop is done only once the office says the show ended.
    void startNextAndStop();
    // Start and Stop as cues through the engine, with `desktop` as the program's view of the running applications and
    // nothing else faked: Stop ends the show, and its record says so.
    void startAndStopCuesThroughTheEngine(Applications& desktop);

private:
    std::optional<QString> perform(PresenterRequest::Kind kind);
    ::testing::AssertionResult showsSlide(int slide);

    SavedEnvironment m_environment{"HOME", "XDG_CONFIG_HOME", "SAL_USE_VCLPLUGIN", "DBUS_SESSION_BUS_ADDRESS",
                                   "GDK_BACKEND"};
    ImpressStage m_stage;
    std::unique_ptr<ImpressPresenter> m_presenter;
};
