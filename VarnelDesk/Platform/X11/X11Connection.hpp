#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

// The calling thread's connection to an X display: made on the thread's first use and kept for the thread's life,
// made again after the server broke it. Each thread keeps its own, so its requests and replies never mix with
// another's. The atoms this program reads are interned once per connection, all in one round trip; they are
// created when missing, so one that a window manager starting later adds is the same atom.
class X11Connection {
public:
    enum Atom {
        NetSupportingWmCheck,
        NetClientList,
        NetClientListStacking,
        NetActiveWindow,
        NetWmPid,
        NetWmName,
        NetWmState,
        NetWmStateHidden,
        Utf8String,
        WmState,
        WmChangeState,
        NetCurrentDesktop,
        AtomCount
    };

    // The calling thread's connection to `display` (as DISPLAY names it; empty for the default); null when the
    // server cannot be reached. Events and errors that arrived for requests without replies are dropped first.
    static X11Connection* forThisThread(const QByteArray& display);
    // A connection of the caller's own, for one that selects events (the thread's drops every event it finds); null
    // when the server cannot be reached.
    static std::unique_ptr<X11Connection> open(const QByteArray& display);

    xcb_connection_t* get() const { return m_connection.get(); }
    xcb_window_t root() const { return m_root; }
    xcb_atom_t atom(Atom atom) const { return m_atoms[atom]; }
    bool hasError() const { return xcb_connection_has_error(get()) != 0; }

    // Waits until the server has handled every request sent so far; false when the connection broke.
    bool sync() const;

    // What the last reading of the client windows on this connection found: the manager's check window and the
    // client list. A reading asks about these windows before it knows whether they are still the ones listed.
    struct Listing {
        std::optional<std::uint32_t> check;
        std::vector<std::uint32_t> windows;
    };
    Listing& lastListing() { return m_lastListing; }

    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;
    ~X11Connection();

private:
    X11Connection(QByteArray display, xcb_connection_t* connection, int screen);
    void discardEvents() const;

    QByteArray m_display;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_connection;
    xcb_window_t m_root = XCB_NONE;
    std::array<xcb_atom_t, AtomCount> m_atoms{};
    Listing m_lastListing;
};

// A reply of xcb, freed with it; its error, if any, freed at once (nobody reads a connection's errors).
struct X11FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply> using X11Reply = std::unique_ptr<Reply, X11FreeReply>;

template <class Fetch, class Cookie> auto x11Reply(xcb_connection_t* connection, Fetch fetch, Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    auto* reply = fetch(connection, cookie, &error);
    std::free(error);
    return X11Reply<std::remove_pointer_t<decltype(reply)>>(reply);
}

// A property's 32-bit values (a window list, a pid), empty when it is missing or of another format.
std::vector<std::uint32_t> x11Values(const X11Reply<xcb_get_property_reply_t>& reply);
