#include "ViewKit/ProductAccessibility.hpp"

#include "ViewKit/AccessibleRows.hpp"
#include "ViewKit/MenuButton.hpp"
#include "ViewKit/ProductCard.hpp"
#include "ViewKit/ProductSectionHeading.hpp"
#include "ViewKit/RowControlSource.hpp"
#include "ViewKit/ScreenReader.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "ViewKit/SwitchToggle.hpp"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QAction>
#include <QLabel>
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

// A button that opens a menu (MenuButton), told as Qt tells its own menu buttons: a menu button that has a popup,
// whose action opens the menu the way a click does.
class MenuButtonInterface final : public QAccessibleWidget {
public:
    explicit MenuButtonInterface(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            text = withoutMnemonic(button()->text());
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.pressed = button()->isDown();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled())
            names.append(showMenuAction());
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (button()->isEnabled())
            button()->click();
    }

private:
    // "&Add" is read "Add"; "&&" is one ampersand.
    static QString withoutMnemonic(QString text) {
        for (qsizetype at = text.indexOf(u'&'); at >= 0 && at + 1 < text.size(); at = text.indexOf(u'&', at + 1))
            text.remove(at, 1);
        return text;
    }
};

constexpr const char* headingProperty = "productAccessibleHeading";

// A card reads as a panel named with its heading, so review and Where Am I say which card they are in; Qt would
// report its frame as a window of its own.
class CardInterface final : public QAccessibleWidget {
public:
    explicit CardInterface(ProductCard* card) : QAccessibleWidget(card, QAccessible::Grouping) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind != QAccessible::Name || !text.isEmpty())
            return text;
        const auto* heading = widget()->findChild<ProductSectionHeading*>();
        return heading ? heading->title() : QString();
    }
};

class HeadingInterface final : public QAccessibleWidget {
public:
    explicit HeadingInterface(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            text = static_cast<QLabel*>(widget())->text();
        return text;
    }
};

QAccessibleInterface* productInterface(const QString& key, QObject* object) {
    if (key == QLatin1String("QLineEditIconButton")) {
        if (auto* button = qobject_cast<QToolButton*>(object))
            return new FieldButtonInterface(button);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(object); button && MenuButton::menu(button))
        return new MenuButtonInterface(button);
    if (auto* toggle = qobject_cast<SwitchToggle*>(object))
        return new CheckableButtonInterface(toggle, QAccessible::CheckBox);
    if (auto* segment = qobject_cast<SegmentButton*>(object))
        return new CheckableButtonInterface(segment, QAccessible::RadioButton);
    if (auto* card = qobject_cast<ProductCard*>(object))
        return new CardInterface(card);
    if (auto* label = qobject_cast<QLabel*>(object); label && label->property(headingProperty).toBool())
        return new HeadingInterface(label);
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

void setHeading(QLabel* label) {
    label->setProperty(headingProperty, true);
    // Setting its text may already have made the label's interface as a plain label.
    remake(label);
}

void remake(QObject* object) {
    install();
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace ProductAccessibility
