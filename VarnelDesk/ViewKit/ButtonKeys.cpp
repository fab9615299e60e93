#include "ViewKit/ButtonKeys.hpp"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

bool isPress(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// A plain push or tool button; checkable ones (switches, segments) keep their own keys.
QAbstractButton* pressableButton(QWidget* focus) {
    auto* button = qobject_cast<QAbstractButton*>(focus);
    if (!button || button->isCheckable() || !button->isEnabled() || !button->isVisible())
        return nullptr;
    if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button))
        return nullptr;
    return button;
}

// What QDialog presses on Return: its first shown default button, when that is enabled.
bool pressesDefault(const QDialog& dialog) {
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible())
            return button->isEnabled();
    }
    return false;
}

class ReturnOnButton final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The key reaches the window only after the focused button passed it on.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        auto* dialog = qobject_cast<QDialog*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!dialog || !isPress(*key) || pressesDefault(*dialog))
            return QObject::eventFilter(watched, event);
        QAbstractButton* button = pressableButton(QApplication::focusWidget());
        if (!button || button->window() != dialog)
            return QObject::eventFilter(watched, event);
        if (!key->isAutoRepeat())
            button->click();
        event->accept();
        return true;
    }
};

} // namespace

void ButtonKeys::install() {
    static const bool installed = [] {
        qApp->installEventFilter(new ReturnOnButton(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}
