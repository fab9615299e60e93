#include "ViewKit/MenuButton.hpp"

#include "ViewKit/ProductAccessibility.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

namespace {

class MenuOpener final : public QObject {
public:
    MenuOpener(QAbstractButton* button, QMenu* menu) : QObject(button), m_button(button), m_menu(menu) {
        setObjectName(QStringLiteral("menuOpener"));
        connect(button, &QAbstractButton::pressed, this, &MenuOpener::open);
        connect(menu, &QMenu::aboutToHide, this, [this] { m_button->setDown(false); });
        menu->installEventFilter(this);
    }

    QMenu* menu() const { return m_menu; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A press on the button closes its open menu; Qt then hands the press on to the button, which would open it
        // again.
        if (event->type() == QEvent::MouseButtonPress && m_menu) {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            m_menu->setAttribute(Qt::WA_NoMouseReplay,
                                 QRect(m_button->mapToGlobal(QPoint(0, 0)), m_button->size()).contains(at));
        }
        return false;
    }

private:
    void open() {
        if (!m_menu || m_menu->isVisible() || m_menu->isEmpty()) {
            m_button->setDown(false);
            return;
        }
        m_menu->setAttribute(Qt::WA_NoMouseReplay, false);
        m_menu->popup(placement());
    }

    // Below the button where the menu fits under it on the screen, else above; from the button's leading edge.
    QPoint placement() const {
        const QSize size = m_menu->sizeHint();
        const QScreen* screen = m_button->screen() ? m_button->screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        const QPoint top = m_button->mapToGlobal(QPoint(0, 0));
        QPoint at(top.x(), top.y() + m_button->height());
        if (available.isValid() && at.y() + size.height() > available.bottom() + 1 &&
            top.y() - size.height() >= available.top())
            at.setY(top.y() - size.height());
        if (m_button->isRightToLeft())
            at.setX(top.x() + m_button->width() - size.width());
        return at;
    }

    QAbstractButton* m_button;
    QPointer<QMenu> m_menu;
};

MenuOpener* openerOf(const QAbstractButton* button) {
    return button ? button->findChild<MenuOpener*>(QStringLiteral("menuOpener"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

} // namespace

namespace MenuButton {

void attach(QAbstractButton* button, QMenu* menu) {
    delete openerOf(button);
    new MenuOpener(button, menu);
    ProductAccessibility::remake(button);
    button->updateGeometry();
    button->update();
}

QMenu* menu(const QAbstractButton* button) {
    const MenuOpener* opener = openerOf(button);
    return opener ? opener->menu() : nullptr;
}

} // namespace MenuButton
