// Every window and page the screens show, walked as assistive technology walks it (QAccessible, offscreen): what a
// mouse can use must be found from the window, named, and given a role it can be used by; what the keyboard reaches
// must be in that tree too; the controls a list paints in its rows say which row they act on.

#include "screens/Screens.hpp"

#include <QAccessible>
#include <QScrollArea>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool acts(QAccessibleInterface* object) {
    QAccessibleActionInterface* actions = object->actionInterface();
    if (!actions)
        return false;
    QStringList names = actions->actionNames();
    names.removeAll(QAccessibleActionInterface::setFocusAction());
    return !names.isEmpty();
}

// Roles that tell a user nothing of what the object does.
bool isVague(QAccessible::Role role) {
    return role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane ||
           role == QAccessible::Window;
}

// What is read of it: its name, or for a text to read and select, the text itself.
QString spoken(QAccessibleInterface* object) {
    const QString name = object->text(QAccessible::Name);
    QAccessibleTextInterface* text = object->textInterface();
    const bool readOnly = object->role() == QAccessible::StaticText || object->state().readOnly;
    if (!name.isEmpty() || !text || !readOnly)
        return name;
    return text->text(0, text->characterCount());
}

// A scroll area with nothing the keyboard reaches inside: Tab stops there so that the keyboard can scroll the text.
bool isReadingArea(const QObject* object) {
    const auto* area = qobject_cast<const QScrollArea*>(object);
    if (!area || !area->widget())
        return false;
    const auto inside = area->widget()->findChildren<QWidget*>();
    return std::none_of(inside.cbegin(), inside.cend(), [](const QWidget* widget) {
        return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled();
    });
}

QString describe(QAccessibleInterface* object) {
    const QObject* backing = object->object();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::number(int(object->role()), 16), object->text(QAccessible::Name),
             backing
                 ? QString::fromLatin1(backing->metaObject()->className()) + QLatin1Char(' ') + backing->objectName()
                 : QStringLiteral("painted"));
}

struct Walk {
    QStringList faults;
    QSet<const QObject*> reached;
    int painted = 0;

    void visit(QAccessibleInterface* object, int depth = 0) {
        if (!object || !object->isValid() || depth > 64)
            return;
        if (const QObject* backing = object->object())
            reached.insert(backing);
        const QAccessible::State state = object->state();
        if (state.invisible)
            return;
        if (!object->object())
            ++painted;
        if (state.focusable || acts(object)) {
            if (spoken(object).trimmed().isEmpty())
                faults.append(QStringLiteral("unnamed: ") + describe(object));
            if (isVague(object->role()) && !isReadingArea(object->object()))
                faults.append(QStringLiteral("no telling role: ") + describe(object));
        }
        if (object->role() == QAccessible::List)
            checkRowControls(object);
        for (int child = 0; child < object->childCount(); ++child)
            visit(object->child(child), depth + 1);
    }

    // Rows paint the same controls: each must say which row it acts on.
    void checkRowControls(QAccessibleInterface* list) {
        QSet<QString> names;
        for (int row = 0; row < list->childCount(); ++row) {
            QAccessibleInterface* item = list->child(row);
            for (int control = 0; item && control < item->childCount(); ++control) {
                const QString name = item->child(control)->text(QAccessible::Name);
                if (names.contains(name))
                    faults.append(QStringLiteral("two rows' controls are both named \"%1\"").arg(name));
                names.insert(name);
            }
        }
    }
};

TEST_P(Screens, EveryControlIsFoundNamedAndGivenARole) {
    const auto& [shot, scheme] = GetParam();
    if (scheme == ScreenScheme::dark)
        GTEST_SKIP() << "the tree is the same in both schemes";
    ScreenContext context;
    std::unique_ptr<QWidget> widget = showShot(shot, context);
    ASSERT_NE(widget, nullptr);

    // The window and the dialogs it has opened, each a tree of its own.
    Walk walk;
    walk.visit(QAccessible::queryAccessibleInterface(widget.get()));
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (child->isWindow() && child->isVisible())
            walk.visit(QAccessible::queryAccessibleInterface(child));
    }
    for (const QString& fault : std::as_const(walk.faults))
        ADD_FAILURE() << shot.name << ": " << fault.toStdString();

    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (!(child->focusPolicy() & Qt::TabFocus) || !child->isVisibleTo(widget.get()) || !child->isEnabled())
            continue;
        EXPECT_TRUE(walk.reached.contains(child))
            << shot.name << ": the keyboard reaches " << child->metaObject()->className() << " "
            << child->objectName().toStdString() << ", the tree does not";
        // A scroll area that carries controls is no Tab stop: the focused control scrolls into view.
        if (qobject_cast<QScrollArea*>(child) && !isReadingArea(child))
            ADD_FAILURE() << shot.name << ": the scroll area " << child->objectName().toStdString() << " is a Tab stop";
    }
}

} // namespace
