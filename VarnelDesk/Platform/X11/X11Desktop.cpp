#include "Platform/X11/X11Desktop.hpp"

#include "Platform/X11/X11Connection.hpp"

#include <xcb/xtest.h>

#include <QList>

#include <algorithm>
#include <array>
#include <climits>
#include <thread>
#include <unordered_map>

namespace {

using PropertyReply = X11Reply<xcb_get_property_reply_t>;
using Atom = X11Connection::Atom;

constexpr std::uint32_t normalState = 1;
constexpr std::uint32_t iconicState = 3;
// _NET_ACTIVE_WINDOW's source indication for a pager, which window managers honour without focus-stealing checks.
constexpr std::uint32_t pagerSource = 2;
constexpr std::uint32_t clientListLimit = 4096;
constexpr std::uint32_t classLongs = 256;
constexpr std::uint32_t stateLongs = 64;
// How far up from the input focus its top-level is looked for.
constexpr int focusDepth = 64;

xcb_get_property_cookie_t request(const X11Connection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                  std::uint32_t longs) {
    return xcb_get_property(x.get(), 0, window, property, type, 0, longs);
}

PropertyReply take(const X11Connection& x, xcb_get_property_cookie_t cookie) {
    return x11Reply(x.get(), xcb_get_property_reply, cookie);
}

std::optional<std::uint32_t> first(const PropertyReply& reply) {
    const auto values = x11Values(reply);
    return values.empty() ? std::nullopt : std::optional(values.front());
}

// The requests that label one client, sent together with every other client's.
struct Labels {
    xcb_get_property_cookie_t wmClass, pid, wmState, netState;

    static Labels request(const X11Connection& x, xcb_window_t window) {
        return {::request(x, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, classLongs),
                ::request(x, window, x.atom(Atom::NetWmPid), XCB_ATOM_CARDINAL, 1),
                ::request(x, window, x.atom(Atom::WmState), XCB_GET_PROPERTY_TYPE_ANY, 1),
                ::request(x, window, x.atom(Atom::NetWmState), XCB_ATOM_ATOM, stateLongs)};
    }

    struct Read {
        X11Desktop::Client client;
        bool hasClass = false; // WM_CLASS is set, if only to empty texts
        bool wmIconic = false; // WM_STATE says iconic
    };

    Read read(const X11Connection& x, xcb_window_t window) const {
        Read result;
        X11Desktop::Client& client = result.client;
        client.window = window;
        if (const auto reply = take(x, wmClass); reply && reply->type != XCB_ATOM_NONE && reply->format == 8) {
            const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
            const QList<QByteArray> parts = QByteArray(data, xcb_get_property_value_length(reply.get())).split('\0');
            client.instance = parts.size() > 0 ? QString::fromLatin1(parts[0]) : QString();
            client.wmClass = parts.size() > 1 ? QString::fromLatin1(parts[1]) : QString();
            result.hasClass = true;
        }
        if (const auto value = first(take(x, pid)); value && *value <= std::uint32_t(INT_MAX))
            client.pid = pid_t(*value);
        result.wmIconic = first(take(x, wmState)) == iconicState;
        const auto states = x11Values(take(x, netState));
        client.iconic =
            result.wmIconic || std::find(states.begin(), states.end(), x.atom(Atom::NetWmStateHidden)) != states.end();
        return result;
    }

    void discard(const X11Connection& x) const {
        for (const auto cookie : {wmClass, pid, wmState, netState})
            xcb_discard_reply(x.get(), cookie.sequence);
    }
};

// What the root window says of the manager and its clients, asked in one round trip.
struct RootRequests {
    xcb_get_property_cookie_t check, stacking, list, active;
    xcb_get_input_focus_cookie_t focus;

    explicit RootRequests(const X11Connection& x)
        : check(request(x, x.root(), x.atom(Atom::NetSupportingWmCheck), XCB_ATOM_WINDOW, 1)),
          stacking(request(x, x.root(), x.atom(Atom::NetClientListStacking), XCB_ATOM_WINDOW, clientListLimit)),
          list(request(x, x.root(), x.atom(Atom::NetClientList), XCB_ATOM_WINDOW, clientListLimit)),
          active(request(x, x.root(), x.atom(Atom::NetActiveWindow), XCB_ATOM_WINDOW, 1)),
          focus(xcb_get_input_focus(x.get())) {}
};

// Whether the manager that `check` names still runs: a manager that died leaves the property behind, and its
// check window then no longer points at itself.
xcb_get_property_cookie_t requestCheck(const X11Connection& x, xcb_window_t check) {
    return request(x, check, x.atom(Atom::NetSupportingWmCheck), XCB_ATOM_WINDOW, 1);
}

// Without a manager: the top-levels that are shown, or that were iconified by us, and carry WM_CLASS, front first.
std::vector<X11Desktop::Client> unmanagedClients(const X11Connection& x) {
    const auto tree = x11Reply(x.get(), xcb_query_tree_reply, xcb_query_tree(x.get(), x.root()));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    struct Probe {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        Labels labels;
    };
    std::vector<Probe> probes;
    probes.reserve(std::size_t(count));
    for (int i = count - 1; i >= 0; --i)
        probes.push_back(
            {children[i], xcb_get_window_attributes(x.get(), children[i]), Labels::request(x, children[i])});
    std::vector<X11Desktop::Client> clients;
    for (const Probe& probe : probes) {
        const auto attributes = x11Reply(x.get(), xcb_get_window_attributes_reply, probe.attributes);
        const auto labels = probe.labels.read(x, probe.window);
        if (!attributes || attributes->override_redirect || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        // Iconified by us, the window keeps WM_STATE while unmapped.
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE && !labels.wmIconic)
            continue;
        if (!labels.hasClass)
            continue;
        clients.push_back(labels.client);
    }
    return clients;
}

// The top-level holding the input focus, which may rest on a child of it.
std::optional<std::uint32_t> focusedTopLevel(const X11Connection& x, xcb_get_input_focus_cookie_t cookie) {
    const auto focus = x11Reply(x.get(), xcb_get_input_focus_reply, cookie);
    // None and PointerRoot name no window.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == x.root())
        return std::nullopt;
    xcb_window_t window = focus->focus;
    for (int depth = 0; depth < focusDepth; ++depth) {
        const auto tree = x11Reply(x.get(), xcb_query_tree_reply, xcb_query_tree(x.get(), window));
        if (!tree)
            return std::nullopt;
        if (tree->parent == x.root())
            return window;
        window = tree->parent;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> nonNull(std::optional<std::uint32_t> window) {
    return window && *window != XCB_NONE ? window : std::nullopt;
}

// The answer to a root's manager check: whether the manager named there answers for itself.
bool isManaged(const X11Connection& x, const std::optional<std::uint32_t>& check,
               std::optional<xcb_get_property_cookie_t> child) {
    if (!check || !child)
        return false;
    const auto onChild = first(take(x, *child));
    return onChild == check;
}

} // namespace

const X11Desktop::Client* X11Desktop::Snapshot::activeClient() const {
    if (!active)
        return nullptr;
    const auto found =
        std::find_if(clients.begin(), clients.end(), [&](const Client& c) { return c.window == *active; });
    return found == clients.end() ? nullptr : &*found;
}

std::optional<X11Desktop::Snapshot> X11Desktop::snapshot() const {
    X11Connection* x = X11Connection::forThisThread(m_display);
    if (!x)
        return std::nullopt;
    // Asked together with the root's own properties: the manager's check and the labels of the windows the last
    // reading listed, which are most often the windows listed now. Every answer is read now; the guess only decides
    // what is asked in the first round trip.
    X11Connection::Listing& last = x->lastListing();
    const RootRequests root(*x);
    std::optional<xcb_get_property_cookie_t> guessedChild;
    if (last.check)
        guessedChild = requestCheck(*x, *last.check);
    std::unordered_map<std::uint32_t, Labels> labels;
    for (const std::uint32_t window : last.windows)
        labels.emplace(window, Labels::request(*x, window));

    const auto check = nonNull(first(take(*x, root.check)));
    auto windows = x11Values(take(*x, root.stacking));
    if (windows.empty())
        windows = x11Values(take(*x, root.list));
    const auto active = nonNull(first(take(*x, root.active)));

    // What the guess missed goes out in a second round trip.
    std::optional<xcb_get_property_cookie_t> child;
    if (check && check == last.check) {
        child = guessedChild;
    } else {
        if (guessedChild)
            xcb_discard_reply(x->get(), guessedChild->sequence);
        if (check)
            child = requestCheck(*x, *check);
    }
    if (check) {
        for (const std::uint32_t window : windows) {
            if (!labels.contains(window))
                labels.emplace(window, Labels::request(*x, window));
        }
    }
    Snapshot snapshot;
    snapshot.managed = isManaged(*x, check, child);
    if (snapshot.managed) {
        xcb_discard_reply(x->get(), root.focus.sequence);
        // Bottom to top in the list: front first here.
        for (std::size_t i = windows.size(); i-- > 0;) {
            // A window listed twice is read once, where it stands highest.
            const auto found = labels.find(windows[i]);
            if (found == labels.end())
                continue;
            snapshot.clients.push_back(found->second.read(*x, windows[i]).client);
            labels.erase(found);
        }
        snapshot.active = active;
    } else {
        snapshot.clients = unmanagedClients(*x);
        snapshot.active = focusedTopLevel(*x, root.focus);
    }
    for (const auto& [window, unread] : labels)
        unread.discard(*x);
    // A server gone midway leaves missing replies, not an answer.
    if (x->hasError())
        return std::nullopt;
    last = {snapshot.managed ? check : std::nullopt, snapshot.managed ? windows : std::vector<std::uint32_t>{}};
    return snapshot;
}

std::optional<std::vector<X11Desktop::Client>> X11Desktop::clients() const {
    auto now = snapshot();
    if (!now)
        return std::nullopt;
    return std::move(now->clients);
}

std::optional<std::uint32_t> X11Desktop::activeWindow() const {
    const X11Connection* x = X11Connection::forThisThread(m_display);
    if (!x)
        return std::nullopt;
    const auto check = request(*x, x->root(), x->atom(Atom::NetSupportingWmCheck), XCB_ATOM_WINDOW, 1);
    const auto activeCookie = request(*x, x->root(), x->atom(Atom::NetActiveWindow), XCB_ATOM_WINDOW, 1);
    const auto focus = xcb_get_input_focus(x->get());
    const auto manager = nonNull(first(take(*x, check)));
    const auto active = nonNull(first(take(*x, activeCookie)));
    if (isManaged(*x, manager, manager ? std::optional(requestCheck(*x, *manager)) : std::nullopt)) {
        xcb_discard_reply(x->get(), focus.sequence);
        return active;
    }
    return focusedTopLevel(*x, focus);
}

std::optional<pid_t> X11Desktop::activeProcess() const {
    const X11Connection* x = X11Connection::forThisThread(m_display);
    if (!x)
        return std::nullopt;
    const auto requestPid = [x](std::uint32_t window) {
        return request(*x, window, x->atom(Atom::NetWmPid), XCB_ATOM_CARDINAL, 1);
    };
    const auto check = request(*x, x->root(), x->atom(Atom::NetSupportingWmCheck), XCB_ATOM_WINDOW, 1);
    const auto activeCookie = request(*x, x->root(), x->atom(Atom::NetActiveWindow), XCB_ATOM_WINDOW, 1);
    const auto focus = xcb_get_input_focus(x->get());
    const auto manager = nonNull(first(take(*x, check)));
    auto window = nonNull(first(take(*x, activeCookie)));
    // The manager's own check and the active window's owner go out together.
    const auto child = manager ? std::optional(requestCheck(*x, *manager)) : std::nullopt;
    std::optional<xcb_get_property_cookie_t> pid;
    if (window)
        pid = requestPid(*window);
    if (isManaged(*x, manager, child)) {
        xcb_discard_reply(x->get(), focus.sequence);
    } else {
        if (pid)
            xcb_discard_reply(x->get(), pid->sequence);
        window = focusedTopLevel(*x, focus);
        pid = window ? std::optional(requestPid(*window)) : std::nullopt;
    }
    const auto owner = pid ? first(take(*x, *pid)) : std::nullopt;
    if (!owner || *owner == 0 || *owner > std::uint32_t(INT_MAX))
        return std::nullopt;
    return pid_t(*owner);
}

bool X11Desktop::hasWindowManager() const {
    const X11Connection* x = X11Connection::forThisThread(m_display);
    if (!x)
        return false;
    const auto check =
        nonNull(first(take(*x, request(*x, x->root(), x->atom(Atom::NetSupportingWmCheck), XCB_ATOM_WINDOW, 1))));
    return isManaged(*x, check, check ? std::optional(requestCheck(*x, *check)) : std::nullopt);
}

namespace {

void sendToRoot(const X11Connection& x, xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(x.get(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

void setState(const X11Connection& x, xcb_window_t window, std::uint32_t state) {
    const xcb_atom_t wmState = x.atom(Atom::WmState);
    const std::uint32_t value[] = {state, XCB_NONE};
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, value);
}

} // namespace

bool X11Desktop::activate(const std::vector<std::uint32_t>& windows) const {
    const X11Connection* x = X11Connection::forThisThread(m_display);
    if (!x || windows.empty())
        return false;
    if (hasWindowManager()) {
        for (const std::uint32_t window : windows)
            sendToRoot(*x, window, x->atom(Atom::NetActiveWindow), {pagerSource, XCB_CURRENT_TIME, XCB_NONE, 0, 0});
        return x->sync();
    }
    std::vector<xcb_get_property_cookie_t> states;
    for (const std::uint32_t window : windows)
        states.push_back(request(*x, window, x->atom(Atom::WmState), XCB_GET_PROPERTY_TYPE_ANY, 1));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (first(take(*x, states[i])) == iconicState) {
            setState(*x, windows[i], normalState);
            xcb_map_window(x->get(), windows[i]);
        }
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(x->get(), windows[i], XCB_CONFIG_WINDOW_STACK_MODE, above);
    }
    xcb_set_input_focus(x->get(), XCB_INPUT_FOCUS_PARENT, windows.back(), XCB_CURRENT_TIME);
    return x->sync();
}

bool X11Desktop::iconify(const std::vector<std::uint32_t>& windows) const {
    const X11Connection* x = X11Connection::forThisThread(m_display);
    if (!x || windows.empty())
        return false;
    if (hasWindowManager()) {
        for (const std::uint32_t window : windows)
            sendToRoot(*x, window, x->atom(Atom::WmChangeState), {iconicState, 0, 0, 0, 0});
        return x->sync();
    }
    // Standing in for a manager: the state first, so the window is still found while unmapped.
    for (const std::uint32_t window : windows) {
        setState(*x, window, iconicState);
        xcb_unmap_window(x->get(), window);
    }
    return x->sync();
}

namespace {

// Where one window stands, read for all of them at once.
struct Shown {
    bool gone = false;   // destroyed: nothing left to show
    bool mapped = false; // the window itself, so a map request of it does nothing
    bool shown = false;  // viewable, and neither the manager nor WM_STATE calls it iconic
    bool iconic = false;
};

std::vector<Shown> readShown(const X11Connection& x, const std::vector<std::uint32_t>& windows) {
    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t wmState, netState;
    };
    std::vector<Cookies> cookies;
    for (const std::uint32_t window : windows)
        cookies.push_back({xcb_get_window_attributes(x.get(), window),
                           request(x, window, x.atom(Atom::WmState), XCB_GET_PROPERTY_TYPE_ANY, 1),
                           request(x, window, x.atom(Atom::NetWmState), XCB_ATOM_ATOM, stateLongs)});
    std::vector<Shown> result;
    for (const Cookies& cookie : cookies) {
        const auto attributes = x11Reply(x.get(), xcb_get_window_attributes_reply, cookie.attributes);
        const auto states = x11Values(take(x, cookie.netState));
        Shown now;
        now.iconic = first(take(x, cookie.wmState)) == iconicState ||
                     std::find(states.begin(), states.end(), x.atom(Atom::NetWmStateHidden)) != states.end();
        now.gone = !attributes;
        now.mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        now.shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !now.iconic;
        result.push_back(now);
    }
    return result;
}

} // namespace

bool X11Desktop::restore(const std::vector<std::uint32_t>& windows, bool afterIconify,
                         std::chrono::milliseconds patience) const {
    const X11Connection* x = X11Connection::forThisThread(m_display);
    if (!x || windows.empty())
        return false;
    const bool managed = hasWindowManager();
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::vector<bool> mappedAgain(windows.size(), false);
    auto now = readShown(*x, windows);
    // Back to front, so that where the manager raises what it shows, the front one ends on top.
    for (std::size_t i = windows.size(); i-- > 0;) {
        if (!managed) {
            setState(*x, windows[i], normalState);
            xcb_map_window(x->get(), windows[i]);
        } else if (!now[i].mapped) {
            // Mapping an unmapped iconic window asks its manager to show it again.
            xcb_map_window(x->get(), windows[i]);
        } else if (afterIconify || now[i].iconic) {
            sendToRoot(*x, windows[i], x->atom(Atom::NetActiveWindow), {pagerSource, XCB_CURRENT_TIME, XCB_NONE, 0, 0});
        }
    }
    if (!x->sync())
        return false;
    for (;;) {
        now = readShown(*x, windows);
        if (x->hasError())
            return false;
        if (std::all_of(now.begin(), now.end(), [](const Shown& window) { return window.gone; }))
            return false;
        if (std::all_of(now.begin(), now.end(), [](const Shown& window) { return window.shown || window.gone; }))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A window the manager unmapped since is iconic for good unless it is asked once more.
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (!now[i].mapped && now[i].iconic && !mappedAgain[i]) {
                mappedAgain[i] = true;
                xcb_map_window(x->get(), windows[i]);
            }
        }
        x->sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool X11Desktop::hasXTest() const {
    const X11Connection* x = X11Connection::forThisThread(m_display);
    if (!x)
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x->get(), &xcb_test_id);
    return extension && extension->present;
}

bool X11Desktop::fakeKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) const {
    const X11Connection* x = X11Connection::forThisThread(m_display);
    if (!x)
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x->get(), &xcb_test_id);
    if (!extension || !extension->present)
        return false;
    for (const auto& [keycode, pressed] : keys)
        xcb_test_fake_input(x->get(), pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
    // Sent, not waited for: the server takes this connection's requests in order, so a release never overtakes its
    // press, and a cue's next step need not wait a round trip.
    return xcb_flush(x->get()) > 0 && !x->hasError();
}
