#include "Platform/Gui/GuiDisplayServer.hpp"

#include "Platform/Backend/WindowTracker.hpp"
#include "Platform/Gui/GuiPlatform.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Runtime/MainThread.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using PropertyReply = X11Reply<xcb_get_property_reply_t>;
using Atom = X11Connection::Atom;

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
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            // Kept only if it turns out to be one of this program's own (see windowList()).
            window.unmapped = true;
            window.client = stack[i];
            window.bounds = QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border);
            window.overrideRedirect = attributes->override_redirect;
            windows.push_back(window);
            continue;
        }
        window.bounds = QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border);
        window.overrideRedirect = attributes->override_redirect;
        if (state) {
            window.client = stack[i];
            window.iconic = *state == iconicState;
        }
        windows.push_back(window);
    }
    findClients(connection, wmState, windows);
    return windows;
}

} // namespace

GuiDisplayServer::GuiDisplayServer(std::shared_ptr<WindowTracker> desktop) : m_desktop(std::move(desktop)) {
    auto* app = qGuiApp;
    m_onX11 = !m_desktop && qtOnX11();
    if (m_onX11)
        m_display = qgetenv("DISPLAY");
    QObject::connect(app, &QGuiApplication::screenAdded, &m_context, [this](QScreen* screen) {
        watch(screen);
        refresh();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, &m_context, [this] { refresh(); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, &m_context, [this] { refresh(); });
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    refresh();
}

GuiDisplayServer::~GuiDisplayServer() = default;

void GuiDisplayServer::watch(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, &m_context, [this] { refresh(); });
    // A new Xft.dpi changes the scale.
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, &m_context, [this] { refresh(); });
}

quint32 GuiDisplayServer::identifier(const QScreen& screen) {
    // FNV-1a: stable across runs, unlike qHash.
    quint32 hash = 2166136261u;
    for (const char byte : screen.name().toUtf8()) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

QScreen* GuiDisplayServer::screen(quint32 identifier) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (GuiDisplayServer::identifier(*screen) == identifier)
            return screen;
    }
    return nullptr;
}

void GuiDisplayServer::refresh() {
    std::vector<DisplayInfo> displays;
    std::vector<ScreenScale> scales;
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary && screens.removeOne(primary))
        screens.prepend(primary);
    for (QScreen* screen : std::as_const(screens)) {
        DisplayInfo display;
        display.identifier = identifier(*screen);
        display.bounds = screen->geometry();
        const QString name = screen->name();
        // Laptop panels are connected as eDP, LVDS or DSI.
        display.isBuiltIn = name.startsWith(QLatin1String("eDP")) || name.startsWith(QLatin1String("LVDS")) ||
                            name.startsWith(QLatin1String("DSI"));
        display.isMirrored = std::count_if(screens.cbegin(), screens.cend(), [screen](const QScreen* other) {
                                 return other->geometry() == screen->geometry();
                             }) > 1;
        display.isActive = true;
        display.isMain = screen == primary;
        displays.push_back(display);
        scales.push_back({screen->geometry(), screen->devicePixelRatio()});
    }
    {
        std::lock_guard lock(m_mutex);
        m_displays = std::move(displays);
        m_scales = std::move(scales);
    }
    screenParametersChanged().post();
}

std::optional<std::vector<DisplayInfo>> GuiDisplayServer::displays() {
    std::lock_guard lock(m_mutex);
    return m_displays;
}

std::optional<std::vector<WindowInfo>> GuiDisplayServer::windowList() {
    if (m_desktop)
        return desktopWindowList();
    if (m_onX11)
        return x11WindowList();
    return std::nullopt;
}

std::optional<QString> GuiDisplayServer::windowPlacesUnavailableReason() {
    if (!m_desktop || m_desktop->stack())
        return std::nullopt;
    if (m_desktop->windows())
        return QStringLiteral("This desktop does not tell other programs where windows are or which one is on top.");
    return QStringLiteral("Quorvel cannot read this desktop's windows.");
}

std::vector<GuiDisplayServer::OwnWindow> GuiDisplayServer::ownWindows() {
    std::lock_guard lock(m_mutex);
    if (!isMainThread())
        return m_ownWindows;
    // Above the compositors' own numbers, which count up from small ones; the handoff keeps window numbers in 32 bits.
    constexpr quint32 firstOwnNumber = 0xF0000000u;
    const char* numberProperty = "quorvelWindowNumber";
    std::vector<OwnWindow> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->handle())
            continue;
        QVariant number = window->property(numberProperty);
        if (!number.isValid()) {
            number = firstOwnNumber + ++m_lastOwnNumber;
            window->setProperty(numberProperty, number);
        }
        windows.push_back({number.value<quint32>(), window->title(), window->geometry()});
    }
    m_ownWindows = windows;
    return windows;
}

void GuiDisplayServer::setMaskWindows(std::function<std::vector<WindowInfo>()> windows) {
    m_maskWindows = std::move(windows);
}

std::optional<std::vector<WindowInfo>> GuiDisplayServer::desktopWindowList() {
    auto windows = m_desktop->stack();
    const bool placed = windows.has_value();
    if (!windows)
        windows = m_desktop->windows();
    if (!windows)
        return std::nullopt;
    std::vector<OwnWindow> own = ownWindows();
    const pid_t self = getpid();
    std::vector<WindowInfo> masks = m_maskWindows ? m_maskWindows() : std::vector<WindowInfo>{};
    const auto firstHidden =
        std::find_if(masks.begin(), masks.end(), [](const WindowInfo& window) { return !window.isOnScreen; });
    std::vector<WindowInfo> list(masks.begin(), firstHidden);
    list.reserve(windows->size() + own.size() + masks.size());
    for (const DesktopWindow& window : *windows) {
        WindowInfo info;
        info.number = window.id;
        info.ownerProcessIdentifier = window.pid;
        info.title = window.title;
        if (placed)
            info.bounds = window.bounds;
        info.isOnScreen = placed ? window.onScreen : !window.minimized;
        // Ours carry our number, so a window found by its title before it was shown is the same one afterwards.
        if (window.pid == self) {
            const auto mine = std::find_if(own.begin(), own.end(),
                                           [&](const OwnWindow& candidate) { return candidate.title == window.title; });
            if (mine != own.end()) {
                info.number = mine->number;
                own.erase(mine);
            }
        }
        list.push_back(std::move(info));
    }
    // The rest of ours are not shown.
    for (const OwnWindow& window : own)
        list.push_back({window.number, self, 0, placed ? window.bounds : QRectF(), window.title, false});
    list.insert(list.end(), firstHidden, masks.end());
    return list;
}

std::optional<std::vector<WindowInfo>> GuiDisplayServer::x11WindowList() {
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

    std::vector<ScreenScale> scales;
    {
        std::lock_guard lock(m_mutex);
        scales = m_scales;
    }
    // As Qt places a window: by the screen under its centre, the main one when none is.
    const auto toQt = [&scales](const QRect& native) -> QRectF {
        const auto under = std::find_if(scales.cbegin(), scales.cend(), [&native](const ScreenScale& scale) {
            const QRectF area(scale.geometry.topLeft(), QSizeF(scale.geometry.size()) * scale.ratio);
            return area.contains(QRectF(native).center());
        });
        const auto scale = under != scales.cend() ? under : scales.cbegin();
        if (scale == scales.cend() || scale->ratio == 1)
            return native;
        const QPointF origin = scale->geometry.topLeft();
        return QRectF(origin + (QPointF(native.topLeft()) - origin) / scale->ratio,
                      QSizeF(native.size()) / scale->ratio);
    };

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
        info.bounds = toQt(window.bounds);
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
