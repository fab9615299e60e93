#include "ViewKit/SwitchToggle.hpp"

#include "ViewKit/ProductPalette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int trackWidth = 34;
constexpr int trackHeight = 20;
constexpr int gap = 10;
} // namespace

SwitchToggle::SwitchToggle(const QString& title, QWidget* parent) : QAbstractButton(parent) {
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
    QColor fill = isChecked() ? ProductPalette::color(ProductPalette::segmentTint, colours)
                              : ProductPalette::color(ProductPalette::border, colours);
    if (!enabled)
        fill.setAlphaF(0.45f);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        painter.setPen(QPen(colours.color(QPalette::Highlight), 1.5));
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), track.height() / 2 + 2, track.height() / 2 + 2);
    }

    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? QColor(Qt::white) : QColor(0xF0F0F0));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
