/*
 * Turns Qt's application state changes into the observer's hide, unhide and activation calls, and
 * brings one of the application's own windows forward on request.
 */
#include "Platform/Gui/GuiApplicationLifecycle.hpp"

#include <QGuiApplication>
#include <QWindow>

GuiApplicationLifecycle::GuiApplicationLifecycle(QObject* parent)
    : QObject(parent), m_state(QGuiApplication::applicationState()) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &GuiApplicationLifecycle::stateChanged);
}

bool GuiApplicationLifecycle::setActivationPolicy(ActivationPolicy policy) {
    m_policy = policy;
    return true;
}

bool GuiApplicationLifecycle::isActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool GuiApplicationLifecycle::isHidden() const {
    return QGuiApplication::applicationState() == Qt::ApplicationHidden;
}

void GuiApplicationLifecycle::activate() {
    // The focused window wins; otherwise the first visible one that is neither popup nor tooltip.
    // With none, nothing happens.
    QWindow* target = QGuiApplication::focusWindow();
    if (!target) {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible() && window->type() != Qt::Popup && window->type() != Qt::ToolTip) {
                target = window;
                break;
            }
        }
    }
    if (!target)
        return;
    target->raise();
    target->requestActivate();
}

void GuiApplicationLifecycle::stateChanged(Qt::ApplicationState state) {
    const Qt::ApplicationState previous = m_state;
    // Stored before the early return, so changes made while no observer is set still count as the
    // previous state for the next one.
    m_state = state;
    if (state == previous || !observer())
        return;
    // Hidden to active reports the unhide first, then the activation; active to inactive reports
    // nothing.
    if (state == Qt::ApplicationHidden)
        observer()->applicationDidHide();
    else if (previous == Qt::ApplicationHidden)
        observer()->applicationDidUnhide();
    if (state == Qt::ApplicationActive)
        observer()->applicationDidBecomeActive();
}
