#include "ViewKit/FocusRing.hpp"

#include "ViewKit/InputWatch.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {

// Only for the ring itself: it stands above the widget, under the nearest scroll area's viewport (so it scrolls and
// is clipped with the widget) or else the window, `margin` outside the widget. The application's style is untouched.
class RingStyle final : public QProxyStyle {
public:
    RingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_FocusFrame_AboveWidget)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
            return FocusRing::margin;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QPointer<FocusRing>& shownRing() {
    static QPointer<FocusRing> ring;
    return ring;
}

void follow(QWidget* focused) {
    QPointer<FocusRing>& ring = shownRing();
    if (!InputWatch::instance().isKeyboardInUse() || !FocusRing::rings(focused)) {
        if (ring)
            ring->setWidget(nullptr);
        return;
    }
    // The ring lives under a window or a viewport and goes with it; a new one takes its place.
    if (!ring)
        ring = new FocusRing;
    ring->setWidget(focused);
}

// As desktops show it: the ring is for whoever works with the keyboard, so a key press shows it and a click hides it.
// A window opened from the tray or a launcher shows none until a key is pressed.
void keyboardUseChanged() {
    QWidget* focused = QApplication::focusWidget();
    follow(focused);
    // Lists and painted rows draw the ring themselves.
    if (auto* view = qobject_cast<QAbstractItemView*>(focused))
        view->viewport()->update();
    else if (focused)
        focused->update();
}

} // namespace

void FocusRing::install() {
    static const bool installed = [] {
        QObject::connect(&InputWatch::instance(), &InputWatch::keyboardInUseChanged, qApp, keyboardUseChanged);
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) { follow(now); });
        follow(QApplication::focusWidget());
        return true;
    }();
    Q_UNUSED(installed);
}

bool FocusRing::isShown() {
    return InputWatch::instance().isKeyboardInUse();
}

QColor FocusRing::colour(const QPalette& palette) {
    // The accent of glyphs rather than the highlight: it also stands out from a selected row in the dark scheme.
    return ProductPalette::color(ProductPalette::violet, palette);
}

void FocusRing::paint(QPainter& painter, const QRectF& bounds, const QPalette& palette, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour(palette), width));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = width / 2;
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

bool FocusRing::rings(const QWidget* widget) {
    if (!widget || widget->isWindow() || widget->focusPolicy() == Qt::NoFocus)
        return false;
    // A field shows its focus in its own edge (ProductStyle); menus and lists mark their item.
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return !qobject_cast<const QLineEdit*>(widget) && !qobject_cast<const QAbstractSpinBox*>(widget) &&
           !(combo && combo->isEditable()) && !qobject_cast<const QAbstractItemView*>(widget) &&
           !qobject_cast<const QMenu*>(widget) && !qobject_cast<const QMenuBar*>(widget);
}

FocusRing::FocusRing(QWidget* parent) : QFocusFrame(parent) {
    setObjectName(QStringLiteral("focusRing"));
    auto* style = new RingStyle;
    style->setParent(this);
    setStyle(style);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), palette(), 6);
}
