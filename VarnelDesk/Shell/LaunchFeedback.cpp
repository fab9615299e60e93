#include "Shell/LaunchFeedback.hpp"

#include "Platform/Gui/GuiPlatform.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Qt's xcb platform, where this is an X11 session: its connection, its root window and its notion of the time.
class X11Session {
public:
    X11Session() {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        m_native = QGuiApplication::platformNativeInterface();
        if (!x11 || !m_native || !QGuiApplication::primaryScreen())
            return;
        m_connection = x11->connection();
        m_root = xcb_window_t(quintptr(m_native->nativeResourceForIntegration("rootwindow")));
    }

    bool isValid() const { return m_connection && m_root != XCB_NONE; }

    xcb_atom_t atom(const char* name) const {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection,
                                  xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // Makes `time` Qt's event time, which it gives the window manager with every show and activation, unless it is
    // later than the server's clock (a time from a request, not from the server) or earlier than Qt's own.
    void adoptTime(std::uint32_t time) const {
        QScreen* screen = QGuiApplication::primaryScreen();
        const auto now = std::uint32_t(quintptr(m_native->nativeResourceForScreen("gettimestamp", screen)));
        // X times wrap around; a time is later when it is less than half the clock's range ahead.
        if (now == XCB_CURRENT_TIME || std::int32_t(time - now) > 0)
            return;
        // Qt hands out its functions under one generic type; through void (*)() the cast back is a plain one.
        using SetTime = void (*)(QScreen*, xcb_timestamp_t);
        const auto function = reinterpret_cast<void (*)()>(m_native->nativeResourceFunctionForScreen("setapptime"));
        if (function)
            reinterpret_cast<SetTime>(function)(screen, time);
    }

    void label(const QWidget* window, const QByteArray& startupId) const {
        if (!window || !window->internalWinId())
            return;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->internalWinId()),
                            atom("_NET_STARTUP_ID"), atom("UTF8_STRING"), 8, std::uint32_t(startupId.size()),
                            startupId.constData());
    }

    // Broadcasts a startup notification message: 20 bytes a client message, the first of type
    // _NET_STARTUP_INFO_BEGIN, the last ending with the message's nul byte. A window of its own identifies the
    // message, so that it does not mingle with another client's sent at the same time.
    void broadcast(const QByteArray& message) const {
        const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
        const xcb_atom_t more = atom("_NET_STARTUP_INFO");
        const xcb_window_t sender = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, sender, m_root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray bytes = message + '\0';
        for (qsizetype at = 0; at < bytes.size(); at += 20) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 8;
            event.window = sender;
            event.type = at == 0 ? begin : more;
            std::memcpy(event.data.data8, bytes.constData() + at, std::min<qsizetype>(20, bytes.size() - at));
            xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                           reinterpret_cast<const char*>(&event));
        }
        xcb_destroy_window(m_connection, sender);
        xcb_flush(m_connection);
    }

private:
    QPlatformNativeInterface* m_native = nullptr;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
};

bool isWayland() {
    return qtOnWayland();
}

} // namespace

namespace LaunchFeedback {

void raise(const LaunchActivation& launch, const std::function<QWidget*()>& raise) {
    if (isWayland() && !launch.activationToken.isEmpty()) {
        // Qt's Wayland platform activates with the token it finds here, and takes it away as it does.
        qputenv("XDG_ACTIVATION_TOKEN", launch.activationToken);
        raise();
        qunsetenv("XDG_ACTIVATION_TOKEN");
        return;
    }
    const X11Session x11;
    if (!x11.isValid() || launch.startupId.isEmpty()) {
        raise();
        return;
    }
    if (const auto time = launch.startupTime())
        x11.adoptTime(*time);
    QWidget* window = raise();
    // The label comes before the end: a window manager matches the window to the sequence while it lasts.
    x11.label(window, launch.startupId);
    x11.broadcast(launch.removeMessage());
}

void end(const LaunchActivation& launch) {
    const X11Session x11;
    if (x11.isValid() && !launch.startupId.isEmpty())
        x11.broadcast(launch.removeMessage());
}

} // namespace LaunchFeedback
