#include "ViewKit/ProductAccessibility.hpp"

#include "ViewKit/AccessibleRows.hpp"
#include "ViewKit/RowControlSource.hpp"
#include "ViewKit/ScreenReader.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "ViewKit/SwitchToggle.hpp"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QAction>
#include <QToolButton>

namespace {

// A checkable button of ours. Toggle and Press click it, so that a change through assistive technology takes the
// path a click takes (the page stores it, then shows what was stored) instead of only flipping what is drawn.
class CheckableButtonInterface final : public QAccessibleWidget {
public:
    CheckableButtonInterface(QAbstractButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            text = button()->text();
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled())
            names.append(role() == QAccessible::RadioButton ? pressAction() : toggleAction());
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != toggleAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // A radio button that is already chosen stays chosen, as a click leaves it.
        if (!button()->isEnabled() || (role() == QAccessible::RadioButton && button()->isChecked()))
            return;
        button()->click();
    }
};

// The icon button inside a text field, such as the one that clears it: Qt gives it no name.
class FieldButtonInterface final : public QAccessibleWidget {
public:
    explicit FieldButtonInterface(QToolButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind != QAccessible::Name || !text.isEmpty())
            return text;
        const QAction* action = button()->defaultAction();
        if (action && !action->text().isEmpty())
            return action->text();
        if (action && action->objectName() == QLatin1String("_q_qlineeditclearaction"))
            return QStringLiteral("Clear");
        return action ? action->toolTip() : QString();
    }
    QStringList actionNames() const override {
        return button()->isEnabled() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && button()->isEnabled())
            button()->click();
    }
};

QAccessibleInterface* productInterface(const QString& key, QObject* object) {
    if (key == QLatin1String("QLineEditIconButton")) {
        if (auto* button = qobject_cast<QToolButton*>(object))
            return new FieldButtonInterface(button);
    }
    if (auto* toggle = qobject_cast<SwitchToggle*>(object))
        return new CheckableButtonInterface(toggle, QAccessible::CheckBox);
    if (auto* segment = qobject_cast<SegmentButton*>(object))
        return new CheckableButtonInterface(segment, QAccessible::RadioButton);
    if (auto* control = qobject_cast<SegmentedControl*>(object))
        return new QAccessibleWidget(control, QAccessible::Grouping);
    if (auto* view = qobject_cast<QAbstractItemView*>(object)) {
        if (auto* source = dynamic_cast<RowControlSource*>(view))
            return new AccessibleRowList(view, source);
    }
    return nullptr;
}

} // namespace

namespace ProductAccessibility {

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(productInterface);
        ScreenReader::install();
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace ProductAccessibility
