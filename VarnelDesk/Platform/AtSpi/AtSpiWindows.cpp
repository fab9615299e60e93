/*
 * Lists the desktop's windows from what the accessibility bus tells, plus this process's own, and
 * words the reasons why a window cannot be brought forward or the front is unknown. windows()
 * joins the bus's answer, which leaves this process out, with ownWindows() and hands both to
 * windowsOf(). Qt's windows belong to the main thread, so ownWindows() keeps a copy in m_own,
 * under m_mutex, for callers on other threads.
 */
#include "Platform/AtSpi/AtSpiWindows.hpp"

#include "Runtime/MainThread.hpp"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <unistd.h>

AtSpiWindows::AtSpiWindows() {
    // The copy is made anew when focus moves, so other threads see which own window is active; the
    // connection ends with m_focusWatch.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &m_focusWatch, [this] { ownWindows(); });
    ownWindows();
}

std::vector<AtSpiAccessibility::TopLevel> AtSpiWindows::ownWindows() {
    std::lock_guard lock(m_mutex);
    if (!isMainThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return m_own;
    // What Qt's bridge would tell the bus of them: the shown top-levels that are not popups.
    std::vector<AtSpiAccessibility::TopLevel> own;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = window->type();
        if (!window->isVisible() || type == Qt::Popup || type == Qt::ToolTip)
            continue;
        own.push_back({getpid(), QCoreApplication::applicationName(), window->title(), window->isActive()});
    }
    m_own = own;
    return own;
}

std::vector<DesktopWindow> AtSpiWindows::windowsOf(const std::vector<AtSpiAccessibility::TopLevel>& topLevels) {
    std::vector<DesktopWindow> windows;
    windows.reserve(topLevels.size());
    for (const auto& topLevel : topLevels) {
        DesktopWindow window;
        window.id = windows.size() + 1;
        window.pid = topLevel.pid;
        window.appId = topLevel.applicationName;
        window.title = topLevel.title;
        window.focused = topLevel.active;
        windows.push_back(std::move(window));
    }
    // Ids are given before this step, so they follow the order read: for A, B and C with B focused
    // the result is B (2), A (1), C (3).
    std::stable_partition(windows.begin(), windows.end(), [](const DesktopWindow& window) { return window.focused; });
    return windows;
}

std::optional<std::vector<DesktopWindow>> AtSpiWindows::windows() {
    if (!m_bus.isEnabled())
        return std::nullopt;
    auto topLevels = m_bus.topLevels();
    // Own windows are added after this test, so a failed reading is not taken for a desktop
    // without other applications.
    if (!topLevels)
        return std::nullopt;
    for (auto& own : ownWindows())
        topLevels->push_back(std::move(own));
    return windowsOf(*topLevels);
}

std::optional<QString> AtSpiWindows::activationUnavailableReason() {
    return activationUnavailableReasonFor(QString());
}

std::optional<QString> AtSpiWindows::activationUnavailableReasonFor(const QString& applicationName) {
    if (applicationName.isEmpty())
        return QStringLiteral("This desktop does not let Quorvel bring a running application forward. Bring it to "
                              "the front yourself, then run the cue again.");
    // One arg() call fills both places marked %1.
    return QStringLiteral("This desktop does not let Quorvel bring %1 forward. Bring %1 to the front yourself, then "
                          "run the cue again.")
        .arg(applicationName);
}

std::optional<QString> AtSpiWindows::frontUnknownReason() {
    // Asked first, so that a bus that is not running is not answered with advice to turn on a
    // setting.
    if (!m_bus.isAvailable())
        return QStringLiteral("Quorvel cannot tell which application is in front: this desktop tells it only over the "
                              "accessibility bus (at-spi2-core), which is not running in this session.");
    if (!m_bus.isEnabled())
        return QStringLiteral("Quorvel cannot tell which application is in front: turn on Accessibility in "
                              "Settings \u2192 Permissions.");
    return std::nullopt;
}
