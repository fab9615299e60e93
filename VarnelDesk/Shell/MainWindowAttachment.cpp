/*
 * Links a window to its tracker: Qt events go out as tracker calls, and the window can be queried,
 * restored or brought forward through the handle. Between attach() and detach() the event filter
 * reports closing, activation and visibility changes. The window is held weakly, so both queries
 * answer false once it is gone.
 */
#include "Shell/MainWindowAttachment.hpp"

#include <QEvent>

MainWindowAttachment::MainWindowAttachment(QWidget* window, MainWindowTracker* tracker)
    : m_window(window), m_tracker(tracker) {
    window->installEventFilter(this);
}

std::shared_ptr<MainWindowAttachment> MainWindowAttachment::attach(QWidget* window, MainWindowTracker* tracker) {
    auto attachment = std::make_shared<MainWindowAttachment>(window, tracker);
    attachment->m_attached = true;
    if (tracker)
        tracker->attach(attachment);
    return attachment;
}

// Needs a shared_ptr owner, because shared_from_this() makes the tracker's handle. The flag falls
// first, so a nested call returns at once.
void MainWindowAttachment::detach() {
    if (!m_attached)
        return;
    m_attached = false;
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_tracker)
        m_tracker->detach(shared_from_this());
}

bool MainWindowAttachment::isVisible() const {
    return m_window && m_window->isVisible() && !m_window->isMinimized();
}

bool MainWindowAttachment::isMiniaturized() const {
    return m_window && m_window->isMinimized();
}

void MainWindowAttachment::deminiaturize() {
    // Clears the minimized bit alone, so a maximized window comes back maximized.
    if (m_window && m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
}

void MainWindowAttachment::makeKeyAndOrderFront() {
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool MainWindowAttachment::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && m_attached && m_tracker) {
        switch (event->type()) {
        case QEvent::Close:
            // The filter runs before the window handles the event: the close may still be refused.
            m_tracker->closingMainWindow(this);
            break;
        case QEvent::WindowActivate:
            m_tracker->windowBecameKey(this);
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            m_tracker->windowVisibilityChanged(this);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
