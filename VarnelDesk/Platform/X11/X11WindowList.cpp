#include "Platform/X11/X11WindowList.hpp"

#include "Platform/X11/X11Connection.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <unistd.h>

namespace {

using PropertyReply = X11Reply<xcb_get_property_reply_t>;
using Atom = X11Connection::Atom;
using ScreenScale = WindowStack::ScreenScale;

// Window managers put the client one or two levels inside their frame; the search stops three levels down.
constexpr int clientSearchDepth = 3;
// Titles are read up to 16 KiB.
constexpr uint32_t titleLongs = 4096;
constexpr uint32_t iconicState = 3;

struct TopLevel {
    xcb_window_t frame = XCB_NONE;
    QRect bounds; // X pixels, root coordinates, border included
    bool overrideRedirect = false;
    xcb_window_t client = XCB_NONE;
    bool iconic = false;
    bool unmapped = false; // not viewable: a top-level that is hidden, or was never shown
};

xcb_get_property_cookie_t requestState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState) {
    return xcb_get_property(connection, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
}

// WM_STATE's first field, when the window carries the property.
std::optional<uint32_t> stateOf(const PropertyReply& reply) {
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    if (reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

std::optional<QString> textOf(const PropertyReply& reply, xcb_atom_t utf8) {
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8)
        return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    // Of another type than asked for, it comes without its value.
    if (length == 0 && reply->bytes_after > 0)
        return std::nullopt;
    // STRING is Latin-1, and so is COMPOUND_TEXT until its first escape sequence.
    return reply->type == utf8 ? QString::fromUtf8(data, length) : QString::fromLatin1(data, length);
}

pid_t pidOf(const PropertyReply& reply) {
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    const uint32_t pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return pid <= uint32_t(INT_MAX) ? pid_t(pid) : 0;
}

// Finds, for each managed frame, the client inside it: the first window of the frame's subtree, breadth first, that
// carries WM_STATE. All frames are searched together, one level per two round trips.
void findClients(xcb_connection_t* connection, xcb_atom_t wmState, std::vector<TopLevel>& windows) {
    struct Search {
        TopLevel* window;
        std::vector<xcb_window_t> level;
    };
    std::vector<Search> searches;
    for (TopLevel& window : windows) {
        if (window.client == XCB_NONE && !window.overrideRedirect)
            searches.push_back({&window, {window.frame}});
    }
    for (int depth = 0; depth < clientSearchDepth && !searches.empty(); ++depth) {
        std::vector<std::vector<xcb_query_tree_cookie_t>> trees(searches.size());
        for (std::size_t i = 0; i < searches.size(); ++i) {
            for (const xcb_window_t window : searches[i].level)
                trees[i].push_back(xcb_query_tree(connection, window));
        }
        std::vector<std::vector<xcb_get_property_cookie_t>> states(searches.size());
        for (std::size_t i = 0; i < searches.size(); ++i) {
            std::vector<xcb_window_t> next;
            for (const auto cookie : trees[i]) {
                if (const auto tree = x11Reply(connection, xcb_query_tree_reply, cookie)) {
                    const xcb_window_t* children = xcb_query_tree_children(tree.get());
                    next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
                }
            }
            for (const xcb_window_t child : next)
                states[i].push_back(requestState(connection, child, wmState));
            searches[i].level = std::move(next);
        }
        for (std::size_t i = 0; i < searches.size(); ++i) {
            for (std::size_t j = 0; j < states[i].size(); ++j) {
                const auto state = stateOf(x11Reply(connection, xcb_get_property_reply, states[i][j]));
                if (state && searches[i].window->client == XCB_NONE) {
                    searches[i].window->client = searches[i].level[j];
                    searches[i].window->iconic = *state == iconicState;
                }
            }
        }
        std::erase_if(searches,
                      [](const Search& search) { return search.window->client != XCB_NONE || search.level.empty(); });
    }
}

// The viewable top-level windows, front to back, each with its client; nothing when the tree cannot be read.
std::optional<std::vector<TopLevel>> topLevels(const X11Connection& x) {
    xcb_connection_t* connection = x.get();
    const xcb_atom_t wmState = x.atom(Atom::WmState);
    const auto tree = x11Reply(connection, xcb_query_tree_reply, xcb_query_tree(connection, x.root()));
    if (!tree)
        return std::nullopt;

    // The tree runs bottom to top.
    const xcb_window_t* begin = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> stack(
        std::make_reverse_iterator(begin + xcb_query_tree_children_length(tree.get())),
        std::make_reverse_iterator(begin));
    struct Probe {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_get_property_cookie_t state;
    };
    std::vector<Probe> probes;
    probes.reserve(stack.size());
    for (const xcb_window_t window : stack) {
        probes.push_back({xcb_get_window_attributes(connection, window), xcb_get_geometry(connection, window),
                          requestState(connection, window, wmState)});
    }
    std::vector<TopLevel> windows;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        const auto attributes = x11Reply(connection, xcb_get_window_attributes_reply, probes[i].attributes);
        const auto geometry = x11Reply(connection, xcb_get_geometry_reply, probes[i].geometry);
        const auto state = stateOf(x11Reply(connection, xcb_get_property_reply, probes[i].state));
        // Input-only windows are never seen, however large.
        if (!attributes || !geometry || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        const int border = 2 * geometry->border_width;
        TopLevel window;
        window.frame = stack[i];
        window.bounds = QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border);
        window.overrideRedirect = attributes->override_redirect;
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            // Kept only if it turns out to be one of this program's own (see X11WindowList::windows).
            window.unmapped = true;
            window.client = stack[i];
        } else if (state) {
            window.client = stack[i];
            window.iconic = *state == iconicState;
        }
        windows.push_back(window);
    }
    findClients(connection, wmState, windows);
    return windows;
}

// X pixels scaled as Qt places a window: by the screen under its centre, the main one when none is.
QRectF inQtCoordinates(const QRect& native, const std::vector<ScreenScale>& scales) {
    const auto under = std::find_if(scales.cbegin(), scales.cend(), [&native](const ScreenScale& scale) {
        const QRectF area(scale.geometry.topLeft(), QSizeF(scale.geometry.size()) * scale.ratio);
        return area.contains(QRectF(native).center());
    });
    const auto scale = under != scales.cend() ? under : scales.cbegin();
    if (scale == scales.cend() || scale->ratio == 1)
        return native;
    const QPointF origin = scale->geometry.topLeft();
    return QRectF(origin + (QPointF(native.topLeft()) - origin) / scale->ratio, QSizeF(native.size()) / scale->ratio);
}

} // namespace

X11WindowList::X11WindowList(QByteArray display) : m_display(std::move(display)) {}

std::optional<std::vector<WindowInfo>> X11WindowList::windows(const std::vector<ScreenScale>& scales) {
    const X11Connection* x = X11Connection::forThisThread(m_display);
    if (!x)
        return std::nullopt;
    xcb_connection_t* connection = x->get();
    const auto windows = topLevels(*x);
    if (!windows)
        return std::nullopt;

    struct Properties {
        xcb_get_property_cookie_t pid, netName, name;
    };
    std::vector<Properties> requests;
    requests.reserve(windows->size());
    for (const TopLevel& window : *windows) {
        const xcb_window_t client = window.client != XCB_NONE ? window.client : window.frame;
        requests.push_back(
            {xcb_get_property(connection, 0, client, x->atom(Atom::NetWmPid), XCB_ATOM_CARDINAL, 0, 1),
             xcb_get_property(connection, 0, client, x->atom(Atom::NetWmName), x->atom(Atom::Utf8String), 0,
                              titleLongs),
             xcb_get_property(connection, 0, client, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, titleLongs)});
    }

    std::vector<WindowInfo> list;
    std::vector<WindowInfo> ownUnmapped;
    list.reserve(windows->size());
    const pid_t own = getpid();
    for (std::size_t i = 0; i < windows->size(); ++i) {
        const TopLevel& window = (*windows)[i];
        const Properties& properties = requests[i];
        WindowInfo info;
        info.number = window.client != XCB_NONE ? window.client : window.frame;
        info.ownerProcessIdentifier = pidOf(x11Reply(connection, xcb_get_property_reply, properties.pid));
        if (window.unmapped && info.ownerProcessIdentifier != own) {
            xcb_discard_reply(connection, properties.netName.sequence);
            xcb_discard_reply(connection, properties.name.sequence);
            continue;
        }
        auto title =
            textOf(x11Reply(connection, xcb_get_property_reply, properties.netName), x->atom(Atom::Utf8String));
        auto name = x11Reply(connection, xcb_get_property_reply, properties.name);
        if (!title)
            title = textOf(name, x->atom(Atom::Utf8String));
        info.title = title.value_or(QString());
        info.bounds = inQtCoordinates(window.bounds, scales);
        info.isOnScreen = !window.iconic && !window.unmapped;
        (window.unmapped ? ownUnmapped : list).push_back(std::move(info));
    }
    // This program's own windows are listed also while hidden, after those on screen, so a window it just made can be
    // found before it is shown.
    list.insert(list.end(), std::make_move_iterator(ownUnmapped.begin()), std::make_move_iterator(ownUnmapped.end()));
    // A server gone midway leaves missing replies, not an answer.
    if (x->hasError())
        return std::nullopt;
    return list;
}
