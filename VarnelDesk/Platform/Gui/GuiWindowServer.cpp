#include "Platform/Gui/GuiWindowServer.hpp"

#include <QGuiApplication>
#include <QScreen>

GuiWindowServer::GuiWindowServer() {
    auto* app = qGuiApp;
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

GuiWindowServer::~GuiWindowServer() = default;

void GuiWindowServer::watch(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, &m_context, [this] { refresh(); });
}

quint32 GuiWindowServer::identifier(const QScreen& screen) {
    // FNV-1a: stable across runs, unlike qHash.
    quint32 hash = 2166136261u;
    for (const char byte : screen.name().toUtf8()) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

QScreen* GuiWindowServer::screen(quint32 identifier) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (GuiWindowServer::identifier(*screen) == identifier)
            return screen;
    }
    return nullptr;
}

void GuiWindowServer::refresh() {
    std::vector<DisplayInfo> displays;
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
    }
    {
        std::lock_guard lock(m_mutex);
        m_displays = std::move(displays);
    }
    screenParametersChanged().post();
}

std::optional<std::vector<DisplayInfo>> GuiWindowServer::displays() {
    std::lock_guard lock(m_mutex);
    return m_displays;
}
