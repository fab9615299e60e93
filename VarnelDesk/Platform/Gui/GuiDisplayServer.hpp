#pragma once

#include "Platform/Null/NullDisplayServer.hpp"

#include <QByteArray>
#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <mutex>

class WindowTracker;
class QScreen;

// The displays from QScreen and every application's windows: on X11 from the X server, on a Wayland session from
// the compositor's own channel (WindowTracker), whichever of the two Qt itself runs on. Screens may only be read on
// the main thread, so a snapshot refreshed there on every screen change answers the other threads; the window list
// goes through the calling thread's X connection (X11Connection) or the compositor's channel, so it too may be called
// from any thread. Offscreen there is no window list.
class GuiDisplayServer final : public NullDisplayServer {
public:
    // Main thread, with a QGuiApplication. With `desktop`, the windows are the compositor's.
    explicit GuiDisplayServer(std::shared_ptr<WindowTracker> desktop = nullptr);
    ~GuiDisplayServer() override;

    // The viewable top-level windows, front to back, override-redirect ones included. A window manager's frame is
    // listed at its place in the stack and with its extent, under its client's X window id, pid (_NET_WM_PID, else
    // 0) and name (_NET_WM_NAME, else WM_NAME). Bounds are in the displays' coordinates, scaled as Qt scales them.
    // This program's own top-levels follow while they are not shown, off screen, so a panel can be looked up by its
    // title before it is ordered front.
    std::optional<std::vector<WindowInfo>> windowList() override;
    std::optional<std::vector<DisplayInfo>> displays() override;
    // On a desktop that tells windows but not their places (the accessibility bus alone), or cannot be read.
    std::optional<QString> windowPlacesUnavailableReason() override;

    // Mask panels the compositor's list does not name (sway's Xwayland ones): those shown are listed in front of
    // every window, the others after all. Main thread, before the list is first read.
    void setMaskWindows(std::function<std::vector<WindowInfo>()> windows);

    // A display identifier that stays the same for a screen across runs: a hash of its connector name.
    static quint32 identifier(const QScreen& screen);
    // The screen with that identifier, or null. Main thread.
    static QScreen* screen(quint32 identifier);

private:
    // How Qt maps one screen's X pixels to its own coordinates: the origin stays, distances shrink by the ratio.
    struct ScreenScale {
        QRect geometry; // Qt's coordinates
        qreal ratio = 1;
    };

    // One of this program's own top-level windows, numbered by us: a compositor numbers a window only once it is
    // shown, and a panel is looked up by its title before that.
    struct OwnWindow {
        quint32 number = 0;
        QString title;
        QRectF bounds;
    };

    void refresh();
    void watch(QScreen* screen);
    std::optional<std::vector<WindowInfo>> x11WindowList();
    std::optional<std::vector<WindowInfo>> desktopWindowList();
    // This program's top-levels as Qt has them now, on the main thread; elsewhere the last ones read there.
    std::vector<OwnWindow> ownWindows();

    QObject m_context;
    bool m_onX11 = false;
    QByteArray m_display; // the X display Qt connected to, as DISPLAY names it
    std::mutex m_mutex;
    std::vector<DisplayInfo> m_displays;
    std::vector<ScreenScale> m_scales; // the main screen first
    std::shared_ptr<WindowTracker> m_desktop;
    std::vector<OwnWindow> m_ownWindows;
    std::function<std::vector<WindowInfo>()> m_maskWindows;
    quint32 m_lastOwnNumber = 0;
};
