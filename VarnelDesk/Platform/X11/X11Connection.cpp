/*
 * Keeps one xcb connection per display and thread, and reads replies from it. A lookup hands back
 * the kept connection after dropping its stale events, or replaces it once it has failed. Opening
 * connects, finds the screen's root and interns the atoms; a root still at XCB_NONE tells open()
 * that one of these steps failed.
 */
#include "Platform/X11/X11Connection.hpp"

#include <cstring>
#include <utility>

namespace {

// Indexed by X11Connection::Atom, so the order must match the enum; a name left out would leave a
// null pointer for strlen.
constexpr std::array<const char*, X11Connection::AtomCount> atomNames{
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_ACTIVE_WINDOW",
    "_NET_WM_PID",
    "_NET_WM_NAME",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "UTF8_STRING",
    "WM_STATE",
    "WM_CHANGE_STATE",
    "_NET_CURRENT_DESKTOP",
};

// The calling thread's connections, one per display, closed when the thread ends.
std::vector<std::unique_ptr<X11Connection>>& threadConnections() {
    thread_local std::vector<std::unique_ptr<X11Connection>> connections;
    return connections;
}

} // namespace

X11Connection* X11Connection::forThisThread(const QByteArray& display) {
    auto& connections = threadConnections();
    for (auto kept = connections.begin(); kept != connections.end(); ++kept) {
        if ((*kept)->m_display != display)
            continue;
        if (!(*kept)->hasError()) {
            (*kept)->discardEvents();
            return kept->get();
        }
        // The server went away or closed us: a new one may be there now.
        connections.erase(kept);
        // The erase invalidated the iterator, so the loop must end here.
        break;
    }
    auto connection = open(display);
    if (!connection)
        return nullptr;
    connections.push_back(std::move(connection));
    // The vector holds pointers, so its growth does not move a connection handed out earlier; that
    // one lives until it is replaced or the thread ends.
    return connections.back().get();
}

std::unique_ptr<X11Connection> X11Connection::open(const QByteArray& display) {
    int screen = 0;
    xcb_connection_t* made = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen);
    if (!made)
        return nullptr;
    auto connection = std::unique_ptr<X11Connection>(new X11Connection(display, made, screen));
    // xcb_connect reports failure through the connection's error state, and the object must still
    // be disconnected, which the destructor does.
    if (connection->hasError() || connection->m_root == XCB_NONE)
        return nullptr;
    return connection;
}

X11Connection::X11Connection(QByteArray display, xcb_connection_t* connection, int screen)
    : m_display(std::move(display)), m_connection(connection, &xcb_disconnect) {
    if (hasError())
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies;
    // All requests go out before the first reply is awaited; waiting inside this loop would cost a
    // round trip per atom.
    for (std::size_t i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(atomNames[i])), atomNames[i]);
    for (std::size_t i = 0; i < AtomCount; ++i) {
        const auto reply = x11Reply(connection, xcb_intern_atom_reply, cookies[i]);
        if (!reply)
            return;
        m_atoms[i] = reply->atom;
    }
    // Set last, so that a root other than XCB_NONE means every atom is known.
    m_root = screens.data->root;
}

X11Connection::~X11Connection() = default;

bool X11Connection::sync() const {
    // The server handles a connection's requests in order, so this reply, itself unused, shows the
    // earlier ones are done.
    x11Reply(get(), xcb_get_input_focus_reply, xcb_get_input_focus(get()));
    return !hasError();
}

void X11Connection::discardEvents() const {
    // Nothing selects events here: what comes are errors of requests sent without a reply (a window that went
    // meanwhile), which would otherwise pile up for the thread's life.
    while (xcb_generic_event_t* event = xcb_poll_for_event(get()))
        std::free(event);
}

std::vector<std::uint32_t> x11Values(const X11Reply<xcb_get_property_reply_t>& reply) {
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32)
        return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 values.
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}
