#include "Platform/Gui/GuiMaskSurface.hpp"

#include "Platform/Gui/GuiWindowServer.hpp"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

class GuiMaskPanel final : public MaskPanel {
public:
    GuiMaskPanel(QScreen* screen, const QRect& frame, const QString& title)
        : m_screen(screen), m_fullScreen(QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        if (m_fullScreen) {
            // Wayland places no window itself: a full-screen window on the chosen output is what covers it.
            m_window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                    Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                                    Qt::NoDropShadowWindowHint);
        } else {
            // Tool keeps it out of the task bar and from holding the application open; the bypass makes it an
            // override-redirect window the window manager never focuses or stacks under a fullscreen one.
            m_window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                    Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                                    Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
        }
        m_window.setAttribute(Qt::WA_ShowWithoutActivating);
        m_window.setAttribute(Qt::WA_OpaquePaintEvent);
        m_window.setFocusPolicy(Qt::NoFocus);
        QPalette black = m_window.palette();
        black.setColor(QPalette::Window, Qt::black);
        m_window.setPalette(black);
        m_window.setAutoFillBackground(true);
        m_window.setWindowTitle(title);
        m_window.winId(); // the native window, so the title is listed and the screen can be set
        m_window.windowHandle()->setScreen(screen);
        m_window.setGeometry(frame);
    }

    QRectF frame() const override { return m_window.geometry(); }
    quint64 windowNumber() const override { return m_window.isVisible() ? quint64(m_window.winId()) : 0; }
    bool isVisible() const override { return m_window.isVisible(); }
    bool isUnoccluded() const override { return m_window.windowHandle() && m_window.windowHandle()->isExposed(); }
    void show() override {
        if (m_closed)
            return;
        if (m_fullScreen) {
            // The output is chosen before the window is mapped: a full-screen request names it then.
            m_window.windowHandle()->setScreen(m_screen);
            m_window.showFullScreen();
            return;
        }
        m_window.show();
        m_window.raise();
    }
    void close() override {
        m_closed = true;
        m_window.hide();
        m_window.close();
    }

private:
    QPointer<QScreen> m_screen;
    const bool m_fullScreen;
    QWidget m_window;
    bool m_closed = false;
};

} // namespace

std::unique_ptr<MaskPanel> GuiMaskSurface::createPanel(quint32 displayIdentifier, const QRectF& frame,
                                                       const QString& title) {
    QScreen* screen = GuiWindowServer::screen(displayIdentifier);
    if (!screen)
        return nullptr;
    return std::make_unique<GuiMaskPanel>(screen, frame.toRect(), title);
}
