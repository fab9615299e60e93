#include "ViewKit/ScreenReader.hpp"

#include "ViewKit/AccessibleRows.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <utility>

namespace {

// The objects' paths as the bridge publishes them on its connection, which is named "a11y".
constexpr const char* bridgeConnection = "a11y";
constexpr const char* objectPathPrefix = "/org/a11y/atspi/accessible/";
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";

void forward(QAccessibleEvent* event) {
    if (!QAccessible::isActive())
        return;
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    if (QPlatformAccessibility* platform = integration ? integration->accessibility() : nullptr)
        platform->notifyAccessibilityUpdate(event);
}

QString pathOf(QAccessibleInterface* interface) {
    if (interface->role() == QAccessible::Application)
        return QString::fromLatin1(rootPath);
    return QString::fromLatin1(objectPathPrefix) + QString::number(QAccessible::uniqueId(interface));
}

// The bridge's accessible-name change carries the object where readers expect the new name: send the name.
bool sendNameChange(QAccessibleInterface* interface) {
    QDBusConnection bus(QString::fromLatin1(bridgeConnection));
    if (!interface || !interface->isValid() || !bus.isConnected())
        return false;
    auto signal = QDBusMessage::createSignal(pathOf(interface), QStringLiteral("org.a11y.atspi.Event.Object"),
                                             QStringLiteral("PropertyChange"));
    // Readers' libatspi takes an event only with the application's root as a (so) reference after the data.
    QDBusArgument application;
    application.beginStructure();
    application << bus.baseService() << QDBusObjectPath(QString::fromLatin1(rootPath));
    application.endStructure();
    signal.setArguments({QStringLiteral("accessible-name"), 0, 0,
                         QVariant::fromValue(QDBusVariant(interface->text(QAccessible::Name))),
                         QVariant::fromValue(application)});
    return bus.send(signal);
}

// The list's current row when focus is told of the list itself: a reader then says the row, as it does in GTK's lists.
QAccessibleInterface* currentRow(QAccessibleEvent* event) {
    if (event->child() >= 0)
        return nullptr;
    auto* view = qobject_cast<QAbstractItemView*>(event->object());
    if (!view || !view->hasFocus() || !view->currentIndex().isValid())
        return nullptr;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    if (!list)
        return nullptr;
    const QModelIndex current = view->currentIndex();
    if (auto* rows = dynamic_cast<AccessibleRowList*>(list))
        return rows->rowInterface(current);
    if (QAccessibleTableInterface* table = list->tableInterface())
        return table->cellAt(current.row(), current.column());
    return nullptr;
}

// A closed combo box with the focus whose value the keys changed: readers take no name change of a combo box as its
// value, and Qt 6.4 gives them nothing else to read it by.
QWidget* focusedComboBox(QAccessibleEvent* event) {
    QAccessibleInterface* interface = event->accessibleInterface();
    auto* widget = qobject_cast<QWidget*>(event->object());
    if (!interface || !widget || !widget->hasFocus() || interface->role() != QAccessible::ComboBox)
        return nullptr;
    return widget;
}

// The object whose focus was told last.
QPointer<QObject>& lastFocused() {
    static QPointer<QObject> object;
    return object;
}

// Focus moves held while a FocusSettling lives: how many live, and the latest move.
struct HeldFocus {
    int depth = 0;
    QPointer<QObject> object;
    int child = -1;
};

HeldFocus& heldFocus() {
    static HeldFocus held;
    return held;
}

// A list whose current row changes while another control holds the focus (the sidebar following a page's link) tells
// that row as focused; a reader would leave the focused control for it.
bool isStrayRowFocus(QAccessibleEvent* event) {
    auto* view = qobject_cast<QAbstractItemView*>(event->object());
    return view && event->child() >= 0 && !view->hasFocus();
}

// A message to say once the next focus move has been told.
struct AfterFocus {
    QPointer<QWidget> context;
    QString message;
};

AfterFocus& afterFocus() {
    static AfterFocus pending;
    return pending;
}

void sayPendingAfterFocus() {
    AfterFocus pending = std::exchange(afterFocus(), {});
    if (pending.context)
        ScreenReader::announce(pending.context, pending.message);
}

void forwardFocus(QAccessibleEvent* event);

void mendedUpdate(QAccessibleEvent* event) {
    if (event->type() == QAccessible::Focus && isStrayRowFocus(event))
        return;
    if (event->type() == QAccessible::Focus && heldFocus().depth > 0 && event->object()) {
        heldFocus().object = event->object();
        heldFocus().child = event->child();
        return;
    }
    switch (event->type()) {
    case QAccessible::TextCaretMoved:
        // A field taking the focus moves its caret before its focus is told; a reader that hears the caret first
        // takes the field as already focused and then says nothing of the focus.
        if (auto* widget = qobject_cast<QWidget*>(event->object()); widget && widget->hasFocus()) {
            // A spin box's or a combo box's own field is told as the control that holds it.
            auto* told = qobject_cast<QWidget*>(lastFocused().data());
            if (!told || (told != widget && !told->isAncestorOf(widget)))
                return;
        }
        break;
    case QAccessible::NameChanged:
    case QAccessible::ValueChanged:
        if (QWidget* combo = focusedComboBox(event)) {
            QAccessibleInterface* interface = event->accessibleInterface();
            const QString value = interface->text(QAccessible::Value);
            ScreenReader::announce(combo, value.isEmpty() ? interface->text(QAccessible::Name) : value);
        }
        if (event->type() == QAccessible::NameChanged && sendNameChange(event->accessibleInterface()))
            return;
        break;
    case QAccessible::Focus:
        forwardFocus(event);
        return;
    default:
        break;
    }
    forward(event);
}

void forwardFocus(QAccessibleEvent* event) {
    lastFocused() = event->object();
    if (QAccessibleInterface* row = currentRow(event)) {
        QAccessibleEvent focus(row, QAccessible::Focus);
        forward(&focus);
    } else {
        forward(event);
    }
    sayPendingAfterFocus();
}

// What is said: a notification of the window, named with the message. Readers speak a notification when it shows.
class Announcement final : public QAccessibleInterface {
public:
    void setMessage(QWidget* window, const QString& message) {
        m_window = window;
        m_message = message;
    }

    bool isValid() const override { return !m_window.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_window ? m_window->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_window ? QAccessible::queryAccessibleInterface(m_window.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override { return kind == QAccessible::Name ? m_message : QString(); }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invalid = m_window.isNull();
        return state;
    }

private:
    QPointer<QWidget> m_window;
    QString m_message;
};

} // namespace

namespace ScreenReader {

void install() {
    static const bool installed = [] {
        QAccessible::installUpdateHandler(mendedUpdate);
        return true;
    }();
    Q_UNUSED(installed);
}

void announce(QWidget* context, const QString& message) {
    if (!context || message.isEmpty() || !QAccessible::isActive())
        return;
    // One object for every message, registered once; the registry owns it.
    static const QAccessible::Id id = QAccessible::registerAccessibleInterface(new Announcement);
    auto* announcement = static_cast<Announcement*>(QAccessible::accessibleInterface(id));
    announcement->setMessage(context->window(), message);
    QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
    mendedUpdate(&shown);
}

void moveFocusThenAnnounce(QWidget* widget, const QString& message) {
    if (widget->hasFocus() || !QAccessible::isActive()) {
        announce(widget, message);
        return;
    }
    afterFocus() = {widget, message};
    widget->setFocus(Qt::OtherFocusReason);
}

FocusSettling::FocusSettling() {
    ++heldFocus().depth;
}

FocusSettling::~FocusSettling() {
    HeldFocus& held = heldFocus();
    if (--held.depth > 0)
        return;
    QPointer<QObject> object = std::exchange(held.object, nullptr);
    auto* widget = qobject_cast<QWidget*>(object.data());
    if (!widget || !widget->hasFocus())
        return;
    QAccessibleEvent focus(widget, QAccessible::Focus);
    focus.setChild(held.child);
    mendedUpdate(&focus);
}

void setSpokenText(QLabel* label, const QString& text) {
    if (label->text() == text)
        return;
    label->setText(text);
    announce(label, text);
}

} // namespace ScreenReader
