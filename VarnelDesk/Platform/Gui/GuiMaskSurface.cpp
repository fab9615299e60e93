#include "Platform/Gui/GuiMaskSurface.hpp"

#include "Platform/Gui/GuiWindowServer.hpp"

#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

class GuiMaskPanel final : public MaskPanel {
public:
    GuiMaskPanel(QScreen* screen, const QString& title) {
        m_window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                                Qt::X11BypassWindowManagerHint | Qt::Tool);
        m_window.setAttribute(Qt::WA_ShowWithoutActivating);
        m_window.setAttribute(Qt::WA_OpaquePaintEvent);
        QPalette black = m_window.palette();
        black.setColor(QPalette::Window, Qt::black);
        m_window.setPalette(black);
        m_window.setAutoFillBackground(true);
        m_window.setWindowTitle(title);
        m_window.setGeometry(screen->geometry());
        m_window.winId(); // makes the native window so it can be placed on the screen
        m_window.windowHandle()->setScreen(screen);
        m_window.setGeometry(screen->geometry());
    }

    QRectF frame() const override { return m_window.geometry(); }
    quint64 windowNumber() const override { return m_window.isVisible() ? quint64(m_window.winId()) : 0; }
    bool isVisible() const override { return m_window.isVisible(); }
    void show() override {
        if (m_closed)
            return;
        m_window.show();
        m_window.raise();
    }
    void close() override {
        m_closed = true;
        m_window.hide();
    }

private:
    QWidget m_window;
    bool m_closed = false;
};

} // namespace

std::unique_ptr<MaskPanel> GuiMaskSurface::createPanel(quint32 displayIdentifier, const QString& title) {
    QScreen* screen = GuiWindowServer::screen(displayIdentifier);
    if (!screen)
        return nullptr;
    return std::make_unique<GuiMaskPanel>(screen, title);
}
