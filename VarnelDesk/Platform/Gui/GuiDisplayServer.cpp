/*
 * Keeps a snapshot of the screens and builds the window list from whichever source the session
 * gave. Each screen signal runs refresh(), which swaps in new displays and scales under m_mutex
 * and then posts displaysChanged(); displays() and windowList() copy from that snapshot. With a
 * WindowTracker, windowList() merges the compositor's windows with this program's own and the mask
 * windows; otherwise it hands the scales to the WindowStack.
 */
#include "Platform/Gui/GuiDisplayServer.hpp"

#include "Platform/Backend/WindowTracker.hpp"
#include "Runtime/MainThread.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

GuiDisplayServer::GuiDisplayServer(std::shared_ptr<WindowTracker> desktop, std::shared_ptr<WindowStack> list)
    : m_desktop(std::move(desktop)), m_list(std::move(list)) {
    auto* app = qGuiApp;
    // With m_context as the receiver, these connections end when it is destroyed along with this
    // object, whose `this` the lambdas hold.
    QObject::connect(app, &QGuiApplication::screenAdded, &m_context, [this](QScreen* screen) {
        watch(screen);
        refresh();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, &m_context, [this] { refresh(); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, &m_context, [this] { refresh(); });
    // Screens already present raise no screenAdded, so they are watched here, and the refresh()
    // after the loop fills the snapshot before any signal arrives.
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
        // The cast matters where char is signed: a UTF-8 byte 0xC3 would otherwise widen to
        // 0xFFFFFFC3 and flip the upper 24 bits of the hash too.
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    // Zero is never handed out as an identifier; a name that hashes to it gets 1.
    return hash == 0 ? 1 : hash;
}

// Hashes the names of the current screens afresh, so the identifier of an unplugged screen gives
// null. Should two names share a hash, the first screen in Qt's order wins.
QScreen* GuiDisplayServer::screen(quint32 identifier) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (GuiDisplayServer::identifier(*screen) == identifier)
            return screen;
    }
    return nullptr;
}

void GuiDisplayServer::refresh() {
    std::vector<DisplayInfo> displays;
    std::vector<WindowStack::ScreenScale> scales;
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    // Moves the main screen to the front, which m_scales relies on. A primary that is not in the
    // list is not added.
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
        // The count includes the screen itself, so one screen at 0,0 1920x1080 gives 1, and a
        // second with the same geometry gives 2 and marks both as mirrored.
        display.isMirrored = std::count_if(screens.cbegin(), screens.cend(), [screen](const QScreen* other) {
                                 return other->geometry() == screen->geometry();
                             }) > 1;
        display.isActive = true;
        display.isMain = screen == primary;
        displays.push_back(display);
        scales.push_back({screen->geometry(), screen->devicePixelRatio()});
    }
    {
        // Both vectors are built before the lock and moved in together, so a reader never sees
        // displays from one refresh with scales from another. The post comes after the unlock,
        // because a listener that calls displays() needs the same mutex.
        std::lock_guard lock(m_mutex);
        m_displays = std::move(displays);
        m_scales = std::move(scales);
    }
    displaysChanged().post();
}

std::optional<std::vector<DisplayInfo>> GuiDisplayServer::displays() {
    std::lock_guard lock(m_mutex);
    return m_displays;
}

std::optional<std::vector<WindowInfo>> GuiDisplayServer::windowList() {
    if (m_desktop)
        return desktopWindowList();
    if (!m_list)
        return std::nullopt;
    std::vector<WindowStack::ScreenScale> scales;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that the mutex is free again while the window list is being read.
        scales = m_scales;
    }
    return m_list->windows(scales);
}

std::optional<QString> GuiDisplayServer::windowPlacesUnavailableReason() {
    // Places count as available when there is no tracker or when it gives a stack. A tracker with
    // only windows() still lists windows but not their places, hence the separate message.
    if (!m_desktop || m_desktop->stack())
        return std::nullopt;
    if (m_desktop->windows())
        return QStringLiteral("This desktop does not tell other programs where windows are or which one is on top.");
    return QStringLiteral("Quorvel cannot read this desktop's windows.");
}

std::vector<GuiDisplayServer::OwnWindow> GuiDisplayServer::ownWindows() {
    std::lock_guard lock(m_mutex);
    // Off the main thread Qt's windows may not be read, so the last list stored below is returned,
    // empty if the main thread has not read one yet.
    if (!isMainThread())
        return m_ownWindows;
    // Above the compositors' own numbers, which count up from small ones; the handoff keeps window numbers in 32 bits.
    constexpr quint32 firstOwnNumber = 0xF0000000u;
    const char* numberProperty = "quorvelWindowNumber";
    std::vector<OwnWindow> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // A top-level without a platform window yet is left out, and gets no number until it has
        // one.
        if (!window->handle())
            continue;
        QVariant number = window->property(numberProperty);
        if (!number.isValid()) {
            // The number is kept as a property of the window itself, so later calls find it again.
            // The counter is raised first: the first window gets 0xF0000001, the next 0xF0000002.
            number = firstOwnNumber + ++m_lastOwnNumber;
            window->setProperty(numberProperty, number);
        }
        windows.push_back({number.value<quint32>(), window->title(), window->geometry()});
    }
    m_ownWindows = windows;
    return windows;
}

bool GuiDisplayServer::makeFullScreen(quint64 number) {
    if (!m_desktop)
        return false;
    const auto windows = m_desktop->windows();
    if (!windows)
        return false;
    // Looks the number up among the ids the compositor lists now, so a window closed in the
    // meantime gives false.
    const auto found = std::find_if(windows->begin(), windows->end(),
                                    [number](const DesktopWindow& window) { return window.id == number; });
    return found != windows->end() && m_desktop->makeFullScreen(*found);
}

void GuiDisplayServer::setMaskWindows(std::function<std::vector<WindowInfo>()> windows) {
    m_maskWindows = std::move(windows);
}

std::optional<std::vector<WindowInfo>> GuiDisplayServer::desktopWindowList() {
    // stack() is preferred as it brings order and places; windows() is the fallback, and `placed`
    // remembers which one answered, since bounds and visibility are filled in differently below.
    auto windows = m_desktop->stack();
    const bool placed = windows.has_value();
    if (!windows)
        windows = m_desktop->windows();
    if (!windows)
        return std::nullopt;
    std::vector<OwnWindow> own = ownWindows();
    const pid_t self = getpid();
    std::vector<WindowInfo> masks = m_maskWindows ? m_maskWindows() : std::vector<WindowInfo>{};
    // Splits the masks at the first one off screen, so the provider must list the shown ones
    // first. With A and B shown and C hidden, the result is A, B, the desktop's windows, our
    // unshown ones, then C.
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
        // Without places, bounds stay at their default and any window that is not minimized counts
        // as on screen.
        info.isOnScreen = placed ? window.onScreen : !window.minimized;
        info.isFullScreen = window.fullScreen;
        // Ours carry our number, so a window found by its title before it was shown is the same one afterwards.
        if (window.pid == self) {
            const auto mine = std::find_if(own.begin(), own.end(),
                                           [&](const OwnWindow& candidate) { return candidate.title == window.title; });
            if (mine != own.end()) {
                info.number = mine->number;
                // Each own window is matched once: two with the same title get two different
                // numbers, and a matched one is not listed again as unshown below.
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
