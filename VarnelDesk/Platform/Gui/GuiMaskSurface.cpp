#include "Platform/Gui/GuiMaskSurface.hpp"

#include "Platform/Gui/GuiDisplayServer.hpp"
#include "Platform/Gui/GuiPlatform.hpp"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Gives the keyboard focus back once the compositor handed it to the mask: to the window Quorvel last asked to bring
// forward since the mask began to show (the handoff's ZEDI), else to the one that had the focus before the mask
// took it. It acts only while the mask holds the focus, so a focus anyone moved elsewhere stays where it went.
class FocusReturn {
public:
    FocusReturn(std::shared_ptr<WindowTracker> windows, QString maskTitle)
        : m_windows(std::move(windows)), m_title(std::move(maskTitle)) {
        m_timer.setInterval(16ms);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { check(); });
    }

    // Right before the mask is shown.
    void start() {
        if (!m_windows)
            return;
        m_requests = m_windows->lastActivationRequest().count;
        m_owner.reset();
        m_until = QDeadlineTimer(watchLimit);
        check();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

private:
    // How long a compositor may take to map the mask and focus it.
    static constexpr std::chrono::milliseconds watchLimit = 5s;

    bool isMask(const DesktopWindow& window) const {
        return window.pid == getpid() && window.title.startsWith(m_title);
    }

    void check() {
        const std::vector<DesktopWindow> list = m_windows->windows().value_or(std::vector<DesktopWindow>{});
        const DesktopWindow* focused = nullptr;
        for (const DesktopWindow& window : list) {
            if (window.focused) {
                focused = &window;
                break;
            }
        }
        const auto& request = m_windows->lastActivationRequest();
        if (request.count != m_requests)
            m_owner = request.window;
        else if (focused && !isMask(*focused))
            m_owner = *focused;
        if (focused && isMask(*focused)) {
            if (m_owner)
                m_windows->activate(*m_owner);
            stop();
            return;
        }
        if (m_until.hasExpired())
            stop();
    }

    std::shared_ptr<WindowTracker> m_windows;
    QString m_title;
    quint64 m_requests = 0;
    std::optional<DesktopWindow> m_owner;
    QDeadlineTimer m_until;
    QTimer m_timer;
};

class GuiMaskPanel final : public MaskPanel {
public:
    GuiMaskPanel(QScreen* screen, const QRect& frame, const QString& title, std::shared_ptr<WindowTracker> windows)
        : m_screen(screen), m_fullScreen(qtOnWayland()),
          m_focusReturn(m_fullScreen ? std::move(windows) : nullptr, title) {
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
    quint64 windowId() const override { return m_window.isVisible() ? quint64(m_window.winId()) : 0; }
    bool isVisible() const override { return m_window.isVisible(); }
    bool isUnoccluded() const override { return m_window.windowHandle() && m_window.windowHandle()->isExposed(); }
    void show() override {
        if (m_closed)
            return;
        if (m_fullScreen) {
            // The output is chosen before the window is mapped: a full-screen request names it then.
            m_window.windowHandle()->setScreen(m_screen);
            m_focusReturn.start();
            m_window.showFullScreen();
            return;
        }
        m_window.show();
        m_window.raise();
    }
    void close() override {
        m_closed = true;
        m_focusReturn.stop();
        m_window.hide();
        m_window.close();
    }

private:
    QPointer<QScreen> m_screen;
    const bool m_fullScreen;
    QWidget m_window;
    FocusReturn m_focusReturn;
    bool m_closed = false;
};

} // namespace

GuiMaskSurface::GuiMaskSurface(std::shared_ptr<WindowTracker> windows) : m_windows(std::move(windows)) {}

GuiMaskSurface::~GuiMaskSurface() = default;

std::unique_ptr<MaskPanel> GuiMaskSurface::createPanel(quint32 displayIdentifier, const QRectF& frame,
                                                       const QString& title) {
    QScreen* screen = GuiDisplayServer::screen(displayIdentifier);
    if (!screen)
        return nullptr;
    return std::make_unique<GuiMaskPanel>(screen, frame.toRect(), title, m_windows);
}
