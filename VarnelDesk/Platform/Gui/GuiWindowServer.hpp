#pragma once

#include "Platform/HostWindowServer.hpp"

#include <QByteArray>
#include <QObject>
#include <QRect>

#include <mutex>

class QScreen;

// The displays from QScreen and, on X11, every application's windows. Screens may only be read on the main thread,
// so a snapshot refreshed there on every screen change answers the other threads; the window list goes through the
// calling thread's X connection (X11Connection), so it too may be called from any thread. Elsewhere (offscreen,
// Wayland) there is no window list.
class GuiWindowServer final : public HostWindowServer {
public:
    GuiWindowServer(); // main thread, with a QGuiApplication
    ~GuiWindowServer() override;

    // The viewable top-level windows, front to back, override-redirect ones included. A window manager's frame is
    // listed at its place in the stack and with its extent, under its client's X window id, pid (_NET_WM_PID, else
    // 0) and name (_NET_WM_NAME, else WM_NAME). Bounds are in the displays' coordinates, scaled as Qt scales them.
    // This program's own top-levels follow while they are not shown, off screen, so a panel can be looked up by its
    // title before it is ordered front.
    std::optional<std::vector<WindowInfo>> windowList() override;
    std::optional<std::vector<DisplayInfo>> displays() override;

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

    void refresh();
    void watch(QScreen* screen);

    QObject m_context;
    bool m_onX11 = false;
    QByteArray m_display; // the X display Qt connected to, as DISPLAY names it
    std::mutex m_mutex;
    std::vector<DisplayInfo> m_displays;
    std::vector<ScreenScale> m_scales; // the main screen first
};
