#include "ViewKit/SwitchToggle.hpp"

#include "ViewKit/ProductAccessibility.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int trackWidth = 34;
constexpr int trackHeight = 20;
constexpr int gap = 10;
} // namespace

SwitchToggle::SwitchToggle(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    ProductAccessibility::install();
    setText(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

QSize SwitchToggle::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + gap;
    return {textWidth + trackWidth + 4, std::max(metrics.height(), trackHeight) + 4};
}

QRect SwitchToggle::trackRect() const {
    // The title on the leading side, the switch on the trailing side.
    return QRect(width() - trackWidth - 2, (height() - trackHeight) / 2, trackWidth, trackHeight);
}

bool SwitchToggle::hitButton(const QPoint& position) const {
    return rect().contains(position);
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const bool enabled = isEnabled();

    if (!text().isEmpty()) {
        painter.setPen(colours.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(QRect(0, 0, trackRect().left() - gap, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, trackRect().left() - gap));
    }

    const QRectF track = QRectF(trackRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 6;
    const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    const QRectF knobRect(x, track.top() + 3, knob, knob);
    // Unavailable: the same switch faded, as desktops show an insensitive one; the knob still shows the stored value.
    if (!enabled)
        painter.setOpacity(0.4);
    // On in the accent, off in the edge colour: both tracks stand out from the card (3:1), the knob from both.
    painter.fillPath(
        shape, ProductPalette::color(isChecked() ? ProductPalette::segmentTint : ProductPalette::controlEdge, colours));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.color(QPalette::Active, QPalette::HighlightedText));
    painter.drawEllipse(knobRect);
}
