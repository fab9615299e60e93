#include "Shell/WindowRegistry.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

WindowRegistry::~WindowRegistry() {
    // Windows go before whatever their factories captured.
    for (const auto& window : std::as_const(m_windows))
        delete window.data();
}

void WindowRegistry::add(const QString& identifier, Factory factory) {
    m_factories.insert(identifier, std::move(factory));
}

QWidget* WindowRegistry::open(const QString& identifier) {
    if (QWidget* existing = window(identifier)) {
        bringForward(existing);
        return existing;
    }
    const auto factory = m_factories.constFind(identifier);
    if (factory == m_factories.constEnd())
        return nullptr;
    QWidget* made = (*factory)();
    made->setAttribute(Qt::WA_DeleteOnClose);
    m_windows.insert(identifier, made);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The title bar counts: centred with it, the window's bottom stays on a short screen.
        QRect frame(QPoint(), made->size() + QSize(0, decorationAllowance));
        frame.moveCenter(screen->availableGeometry().center());
        frame.moveTop(std::max(frame.top(), screen->availableGeometry().top()));
        made->move(frame.topLeft());
    }
    emit windowCreated(identifier, made);
    bringForward(made);
    return made;
}

QWidget* WindowRegistry::window(const QString& identifier) const {
    return m_windows.value(identifier);
}

void WindowRegistry::bringForward(QWidget* window) {
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
