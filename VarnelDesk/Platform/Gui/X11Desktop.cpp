#include "Platform/Gui/X11Desktop.hpp"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QList>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply> using Owned = std::unique_ptr<Reply, FreeReply>;

constexpr std::uint32_t normalState = 1;
constexpr std::uint32_t iconicState = 3;
// _NET_ACTIVE_WINDOW's source indication for a pager, which window managers honour without focus-stealing checks.
constexpr std::uint32_t pagerSource = 2;
constexpr std::uint32_t clientListLimit = 4096;

class Connection {
public:
    explicit Connection(const QByteArray& display) {
        int screenNumber = 0;
        m_connection.reset(xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber));
        if (!m_connection || xcb_connection_has_error(m_connection.get()))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get()));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (screens.rem)
            m_root = screens.data->root;
    }

    bool isValid() const { return m_connection && !xcb_connection_has_error(m_connection.get()) && m_root; }
    xcb_connection_t* get() const { return m_connection.get(); }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char* name, bool onlyIfExists = true) const {
        Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            get(), xcb_intern_atom(get(), onlyIfExists, std::uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    Owned<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                             std::uint32_t longs) const {
        if (property == XCB_ATOM_NONE)
            return nullptr;
        Owned<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(get(), xcb_get_property(get(), 0, window, property, type, 0, longs), nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE)
            return nullptr;
        return reply;
    }

    // 32-bit values of a property, such as a window list.
    std::vector<std::uint32_t> values(xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                      std::uint32_t longs) const {
        const auto reply = property(window, name, type, longs);
        if (!reply || reply->format != 32)
            return {};
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        return {data, data + xcb_get_property_value_length(reply.get()) / 4};
    }

    void sendToRoot(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data) const {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        std::copy(data.begin(), data.end(), event.data.data32);
        xcb_send_event(get(), 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }

    void setState(xcb_window_t window, std::uint32_t state) const {
        const xcb_atom_t wmState = atom("WM_STATE", false);
        const std::uint32_t value[] = {state, XCB_NONE};
        xcb_change_property(get(), XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, value);
    }

    // Waits until the server has handled every request; false when the connection broke.
    bool sync() const {
        std::free(xcb_get_input_focus_reply(get(), xcb_get_input_focus(get()), nullptr));
        return !xcb_connection_has_error(get());
    }

    bool hasWindowManager() const {
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        const auto onRoot = values(m_root, check, XCB_ATOM_WINDOW, 1);
        if (onRoot.empty())
            return false;
        // A manager that died leaves the property behind; its check window then no longer points at itself.
        const auto onChild = values(onRoot.front(), check, XCB_ATOM_WINDOW, 1);
        return !onChild.empty() && onChild.front() == onRoot.front();
    }

    std::optional<std::uint32_t> wmState(xcb_window_t window) const {
        const auto values = this->values(window, atom("WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 1);
        return values.empty() ? std::nullopt : std::optional(values.front());
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_connection{nullptr, &xcb_disconnect};
    xcb_window_t m_root = XCB_NONE;
};

void readLabels(const Connection& x, X11Desktop::Client& client) {
    if (const auto reply = x.property(client.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
        reply && reply->format == 8) {
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
        const QList<QByteArray> parts = QByteArray(data, xcb_get_property_value_length(reply.get())).split('\0');
        client.instance = parts.size() > 0 ? QString::fromLatin1(parts[0]) : QString();
        client.wmClass = parts.size() > 1 ? QString::fromLatin1(parts[1]) : QString();
    }
    const auto pid = x.values(client.window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    if (!pid.empty() && pid.front() <= std::uint32_t(INT_MAX))
        client.pid = pid_t(pid.front());
    client.iconic = x.wmState(client.window) == iconicState;
    if (!client.iconic) {
        const xcb_atom_t hidden = x.atom("_NET_WM_STATE_HIDDEN");
        const auto states = x.values(client.window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 64);
        client.iconic = hidden != XCB_ATOM_NONE && std::find(states.begin(), states.end(), hidden) != states.end();
    }
}

// Without a manager: the top-levels that are shown, or that were iconified by us, and carry WM_CLASS.
std::vector<xcb_window_t> unmanagedTopLevels(const Connection& x) {
    Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    std::vector<xcb_window_t> result;
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        const xcb_window_t window = children[i];
        Owned<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr));
        if (!attributes || attributes->override_redirect || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE && x.wmState(window) != iconicState)
            continue;
        if (!x.property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 1))
            continue;
        result.push_back(window);
    }
    return result;
}

} // namespace

std::optional<std::vector<X11Desktop::Client>> X11Desktop::clients() const {
    const Connection x(m_display);
    if (!x.isValid())
        return std::nullopt;
    std::vector<xcb_window_t> windows;
    if (x.hasWindowManager()) {
        windows = x.values(x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, clientListLimit);
        if (windows.empty())
            windows = x.values(x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, clientListLimit);
        // Bottom to top.
        std::reverse(windows.begin(), windows.end());
    } else {
        windows = unmanagedTopLevels(x);
    }
    std::vector<Client> clients;
    clients.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        Client client;
        client.window = window;
        readLabels(x, client);
        clients.push_back(client);
    }
    if (xcb_connection_has_error(x.get()))
        return std::nullopt;
    return clients;
}

std::optional<std::uint32_t> X11Desktop::activeWindow() const {
    const Connection x(m_display);
    if (!x.isValid())
        return std::nullopt;
    if (x.hasWindowManager()) {
        const auto active = x.values(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
        if (active.empty() || active.front() == XCB_NONE)
            return std::nullopt;
        return active.front();
    }
    Owned<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
    // None and PointerRoot name no window.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == x.root())
        return std::nullopt;
    // The focus may rest on a child: its top-level is the window in front.
    xcb_window_t window = focus->focus;
    for (int depth = 0; depth < 64; ++depth) {
        Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), window), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == x.root())
            return window;
        window = tree->parent;
    }
    return std::nullopt;
}

bool X11Desktop::hasWindowManager() const {
    const Connection x(m_display);
    return x.isValid() && x.hasWindowManager();
}

bool X11Desktop::activate(const std::vector<std::uint32_t>& windows) const {
    const Connection x(m_display);
    if (!x.isValid() || windows.empty())
        return false;
    if (x.hasWindowManager()) {
        const xcb_atom_t active = x.atom("_NET_ACTIVE_WINDOW");
        if (active == XCB_ATOM_NONE)
            return false;
        for (const std::uint32_t window : windows)
            x.sendToRoot(window, active, {pagerSource, XCB_CURRENT_TIME, XCB_NONE, 0, 0});
        return x.sync();
    }
    for (const std::uint32_t window : windows) {
        if (x.wmState(window) == iconicState) {
            x.setState(window, normalState);
            xcb_map_window(x.get(), window);
        }
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(x.get(), window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    }
    xcb_set_input_focus(x.get(), XCB_INPUT_FOCUS_PARENT, windows.back(), XCB_CURRENT_TIME);
    return x.sync();
}

bool X11Desktop::iconify(const std::vector<std::uint32_t>& windows) const {
    const Connection x(m_display);
    if (!x.isValid() || windows.empty())
        return false;
    if (x.hasWindowManager()) {
        const xcb_atom_t change = x.atom("WM_CHANGE_STATE", false);
        for (const std::uint32_t window : windows)
            x.sendToRoot(window, change, {iconicState, 0, 0, 0, 0});
        return x.sync();
    }
    // Standing in for a manager: the state first, so the window is still found while unmapped.
    for (const std::uint32_t window : windows) {
        x.setState(window, iconicState);
        xcb_unmap_window(x.get(), window);
    }
    return x.sync();
}

bool X11Desktop::restore(const std::vector<std::uint32_t>& windows) const {
    const Connection x(m_display);
    if (!x.isValid() || windows.empty())
        return false;
    const bool managed = x.hasWindowManager();
    for (const std::uint32_t window : windows) {
        // Mapping an iconic window asks its manager to show it again.
        if (!managed)
            x.setState(window, normalState);
        xcb_map_window(x.get(), window);
    }
    return x.sync();
}

bool X11Desktop::hasXTest() const {
    const Connection x(m_display);
    if (!x.isValid())
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x.get(), &xcb_test_id);
    return extension && extension->present;
}

bool X11Desktop::fakeKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) const {
    const Connection x(m_display);
    if (!x.isValid())
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x.get(), &xcb_test_id);
    if (!extension || !extension->present)
        return false;
    for (const auto& [keycode, pressed] : keys)
        xcb_test_fake_input(x.get(), pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
    return x.sync();
}
