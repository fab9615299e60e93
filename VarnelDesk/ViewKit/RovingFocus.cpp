#include "ViewKit/RovingFocus.hpp"

#include <QAbstractButton>
#include <QKeyEvent>

RovingFocus::RovingFocus(QObject* parent) : QObject(parent) {}

void RovingFocus::setButtons(const QList<QAbstractButton*>& buttons) {
    for (const auto& button : std::as_const(m_buttons)) {
        if (button)
            button->removeEventFilter(this);
    }
    m_buttons.clear();
    for (QAbstractButton* button : buttons) {
        m_buttons.append(button);
        button->installEventFilter(this);
    }
    makeStop(m_stop && buttons.contains(m_stop.data()) ? m_stop.data() : buttons.value(0));
}

void RovingFocus::makeStop(QAbstractButton* stop) {
    m_stop = stop;
    for (const auto& button : std::as_const(m_buttons)) {
        if (button)
            button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

QAbstractButton* RovingFocus::neighbour(QAbstractButton* from, int key) const {
    QList<QAbstractButton*> shown;
    for (const auto& button : m_buttons) {
        if (button && button->isVisible() && button->isEnabled())
            shown.append(button);
    }
    if (shown.isEmpty())
        return nullptr;
    const qsizetype at = shown.indexOf(from);
    switch (key) {
    case Qt::Key_Home:
        return shown.first();
    case Qt::Key_End:
        return shown.last();
    case Qt::Key_Up:
        return at > 0 ? shown[at - 1] : nullptr;
    case Qt::Key_Down:
        return at >= 0 && at + 1 < shown.size() ? shown[at + 1] : nullptr;
    default:
        return nullptr;
    }
}

bool RovingFocus::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        makeStop(button);
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool moves = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Home ||
                           key->key() == Qt::Key_End;
        if (moves && key->modifiers() == Qt::NoModifier) {
            if (QAbstractButton* next = neighbour(button, key->key()))
                next->setFocus(key->key() == Qt::Key_Up ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
