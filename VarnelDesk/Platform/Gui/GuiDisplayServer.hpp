#pragma once

#include "Platform/Backend/WindowStack.hpp"
#include "Platform/Null/NullDisplayServer.hpp"

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <mutex>

class WindowTracker;
class QScreen;

// The displays from QScreen and every application's windows: on X11 from the X server (WindowStack), on a Wayland
// session from the compositor's own channel (WindowTracker), whichever of the two the session's backends give.
// Screens may only be read on the main thread, so a snapshot refreshed there on every screen change answers the
// other threads; the window list goes through the calling thread's X connection or the compositor's channel, so it
// too may be called from any thread. Without either there is no window list.
class GuiDisplayServer final : public NullDisplayServer {
public:
    // Main thread, with a QGuiApplication. With `desktop`, the windows are the compositor's; with `list`, the display
    // server's.
    explicit GuiDisplayServer(std::shared_ptr<WindowTracker> desktop = nullptr,
                              std::shared_ptr<WindowStack> list = nullptr);
    ~GuiDisplayServer() override;

    // The windows front to back as the display server's list or the compositor tells them. This program's own
    // top-levels follow while they are not shown, off screen, so a panel can be looked up by its title before it is
    // ordered front.
    std::optional<std::vector<WindowInfo>> windowList() override;
    std::optional<std::vector<DisplayInfo>> displays() override;
    // On a desktop that tells windows but not their places (the accessibility bus alone), or cannot be read.
    std::optional<QString> windowPlacesUnavailableReason() override;
    // Through the compositor's channel; none on X11.
    bool makeFullScreen(quint64 number) override;

    // Mask panels the compositor's list does not name (sway's Xwayland ones): those shown are listed in front of
    // every window, the others after all. Main thread, before the list is first read.
    void setMaskWindows(std::function<std::vector<WindowInfo>()> windows);

    // A display identifier that stays the same for a screen across runs: a hash of its connector name.
    static quint32 identifier(const QScreen& screen);
    // The screen with that identifier, or null. Main thread.
    static QScreen* screen(quint32 identifier);

private:
    // One of this program's own top-level windows, numbered by us: a compositor numbers a window only once it is
    // shown, and a panel is looked up by its title before that.
    struct OwnWindow {
        quint32 number = 0;
        QString title;
        QRectF bounds;
    };

    void refresh();
    void watch(QScreen* screen);
    std::optional<std::vector<WindowInfo>> desktopWindowList();
    // This program's top-levels as Qt has them now, on the main thread; elsewhere the last ones read there.
    std::vector<OwnWindow> ownWindows();

    QObject m_context;
    std::mutex m_mutex;
    std::vector<DisplayInfo> m_displays;
    std::vector<WindowStack::ScreenScale> m_scales; // the main screen first
    std::shared_ptr<WindowTracker> m_desktop;
    std::shared_ptr<WindowStack> m_list;
    std::vector<OwnWindow> m_ownWindows;
    std::function<std::vector<WindowInfo>()> m_maskWindows;
    quint32 m_lastOwnNumber = 0;
};
