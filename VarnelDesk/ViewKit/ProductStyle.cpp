#include "ViewKit/ProductStyle.hpp"

#include "ViewKit/MenuButton.hpp"
#include "ViewKit/ProductMetrics.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace {

constexpr const char* roleProperty = "productButtonRole";
constexpr const char* invalidProperty = "productInvalid";

bool isDisabled(const QStyleOption* option) {
    return !(option->state & QStyle::State_Enabled);
}

QColor colour(ProductPalette::Colour colour, const QStyleOption* option) {
    return ProductPalette::color(colour, option->palette);
}

// `base` moved towards `towards` by `amount` (0 to 1).
QColor mixed(const QColor& base, const QColor& towards, qreal amount) {
    return QColor::fromRgbF(float(base.redF() + (towards.redF() - base.redF()) * amount),
                            float(base.greenF() + (towards.greenF() - base.greenF()) * amount),
                            float(base.blueF() + (towards.blueF() - base.blueF()) * amount));
}

QPainterPath rounded(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A chevron pointing `direction`, centred in `box`, stroked in `ink`.
void drawChevron(QPainter* painter, const QRectF& box, Qt::ArrowType direction, const QColor& ink) {
    const qreal half = std::min(box.width(), box.height()) / 2.0;
    const QPointF centre = box.center();
    const qreal reach = half * 0.9;
    const qreal depth = half * 0.45;
    QPolygonF points;
    switch (direction) {
    case Qt::DownArrow:
        points << QPointF(centre.x() - reach, centre.y() - depth) << QPointF(centre.x(), centre.y() + depth)
               << QPointF(centre.x() + reach, centre.y() - depth);
        break;
    case Qt::UpArrow:
        points << QPointF(centre.x() - reach, centre.y() + depth) << QPointF(centre.x(), centre.y() - depth)
               << QPointF(centre.x() + reach, centre.y() + depth);
        break;
    case Qt::RightArrow:
        points << QPointF(centre.x() - depth, centre.y() - reach) << QPointF(centre.x() + depth, centre.y())
               << QPointF(centre.x() - depth, centre.y() + reach);
        break;
    case Qt::LeftArrow:
    case Qt::NoArrow:
        points << QPointF(centre.x() + depth, centre.y() - reach) << QPointF(centre.x() - depth, centre.y())
               << QPointF(centre.x() + depth, centre.y() + reach);
        break;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(points);
    painter->restore();
}

// The text and symbol colour of a control in its state.
QColor inkOf(const QStyleOption* option, QPalette::ColorRole role = QPalette::ButtonText) {
    return option->palette.color(isDisabled(option) ? QPalette::Disabled : QPalette::Active, role);
}

// A secondary push button's panel: the button colour in a rounded rectangle with a control edge; a flat button
// only shows where the pointer is.
void drawButtonPanel(QPainter* painter, const QStyleOption* option, bool flat) {
    const bool disabled = isDisabled(option);
    const bool sunken = option->state & (QStyle::State_Sunken | QStyle::State_On);
    const bool hovered = (option->state & QStyle::State_MouseOver) && !disabled;
    const QRectF frame = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor tint = colour(ProductPalette::segmentTint, option);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (flat) {
        if (hovered || sunken) {
            QColor wash = tint;
            wash.setAlphaF(sunken ? 0.22f : 0.12f);
            painter->fillPath(rounded(frame, ProductMetrics::controlRadius), wash);
        }
    } else {
        QColor fill = option->palette.color(disabled ? QPalette::Disabled : QPalette::Active, QPalette::Button);
        if (sunken)
            fill = mixed(fill, tint, 0.18);
        else if (hovered)
            fill = mixed(fill, tint, 0.08);
        painter->fillPath(rounded(frame, ProductMetrics::controlRadius), fill);
        // A disabled button keeps a lighter edge, so it reads as unavailable beside an enabled one.
        painter->setPen(QPen(colour(disabled ? ProductPalette::border : ProductPalette::controlEdge, option), 1));
        painter->drawPath(rounded(frame, ProductMetrics::controlRadius));
    }
    // Focus is the focus ring's, outside the button (FocusRing).
    painter->restore();
}

// A field's frame: the base colour (the window's when disabled) in a rounded rectangle with a control edge, the edge
// in the accent while the field has focus.
void drawFieldFrame(QPainter* painter, const QStyleOption* option, bool fill, bool invalid) {
    const bool disabled = isDisabled(option);
    const QRectF frame = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (fill)
        painter->fillPath(rounded(frame, ProductMetrics::controlRadius - 1),
                          option->palette.color(disabled ? QPalette::Disabled : QPalette::Active,
                                                disabled ? QPalette::Window : QPalette::Base));
    if (invalid && !disabled) {
        // Refused stays visible while the field has focus: focus thickens the edge, it keeps its colour.
        const bool focused = option->state & QStyle::State_HasFocus;
        painter->setPen(QPen(colour(ProductPalette::error, option), focused ? 2 : 1));
        painter->drawPath(focused
                              ? rounded(QRectF(option->rect).adjusted(1, 1, -1, -1), ProductMetrics::controlRadius - 2)
                              : rounded(frame, ProductMetrics::controlRadius - 1));
    } else if (option->state & QStyle::State_HasFocus && !disabled) {
        painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), 2));
        painter->drawPath(rounded(QRectF(option->rect).adjusted(1, 1, -1, -1), ProductMetrics::controlRadius - 2));
    } else {
        painter->setPen(QPen(colour(ProductPalette::controlEdge, option), 1));
        painter->drawPath(rounded(frame, ProductMetrics::controlRadius - 1));
    }
    painter->restore();
}

ProductStyle::ButtonRole roleOf(const QWidget* widget) {
    if (widget && widget->property(roleProperty).toInt() == int(ProductStyle::ButtonRole::destructive))
        return ProductStyle::ButtonRole::destructive;
    return ProductStyle::ButtonRole::secondary;
}

int mnemonicFlags(const QStyle* style, const QStyleOption* option, const QWidget* widget) {
    int flags = Qt::TextShowMnemonic;
    if (!style->styleHint(QStyle::SH_UnderlineShortcut, option, widget))
        flags |= Qt::TextHideMnemonic;
    return flags;
}

// The length of the thumb and where it starts along a scroll bar of `length` pixels.
std::pair<int, int> thumbSpan(const QStyleOptionSlider* bar, int length) {
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    int thumb = length;
    if (range > 0)
        thumb = int(qint64(length) * bar->pageStep / (range + bar->pageStep));
    thumb = std::clamp(thumb, std::min(ProductMetrics::scrollThumbMinimumLength, length), length);
    const int start = QStyle::sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb,
                                                      bar->upsideDown);
    return {start, thumb};
}

} // namespace

ProductStyle::ProductStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ProductStyle::install() {
    QApplication::setStyle(new ProductStyle);
}

void ProductStyle::setInvalid(QWidget* field, bool invalid) {
    if (isInvalid(field) == invalid)
        return;
    field->setProperty(invalidProperty, invalid);
    field->update();
}

bool ProductStyle::isInvalid(const QWidget* field) {
    return field && field->property(invalidProperty).toBool();
}

void ProductStyle::setButtonRole(QPushButton* button, ButtonRole role) {
    button->setProperty(roleProperty, int(role));
    button->update();
}

int ProductStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
    // A button box reads this once, as it makes each standard button.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int ProductStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_ScrollBarExtent:
        return ProductMetrics::scrollBarExtent;
    case PM_ScrollBarSliderMin:
        return ProductMetrics::scrollThumbMinimumLength;
    case PM_MenuButtonIndicator:
        return ProductMetrics::menuArrowSize + ProductMetrics::iconSpacing;
    case PM_ButtonIconSize:
        return 16;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

namespace {

// A push button that opens its menu through MenuButton has no menu of Qt's: it is drawn and sized as one that has.
const QStyleOptionButton* asMenuButton(const QStyleOption* option, const QWidget* widget, QStyleOptionButton& copy) {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const auto* pushButton = qobject_cast<const QPushButton*>(widget);
    if (!button || (button->features & QStyleOptionButton::HasMenu) || !pushButton || !MenuButton::menu(pushButton))
        return nullptr;
    copy = *button;
    copy.features |= QStyleOptionButton::HasMenu;
    return &copy;
}

} // namespace

QSize ProductStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                     const QWidget* widget) const {
    if (QStyleOptionButton copy; type == CT_PushButton && asMenuButton(option, widget, copy)) {
        // QPushButton leaves room for the arrow only for a menu of its own.
        const int arrow = proxy()->pixelMetric(PM_MenuButtonIndicator, &copy, widget);
        return sizeFromContents(type, &copy, contents + QSize(arrow, 0), widget);
    }
    switch (type) {
    case CT_PushButton: {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!button || (button->features & QStyleOptionButton::Flat))
            break;
        // QPushButton counts 4 pixels between symbol and title; ours are wider.
        int width = contents.width() + 2 * ProductMetrics::buttonPadding;
        if (!button->icon.isNull() && !button->text.isEmpty())
            width += ProductMetrics::iconSpacing - 4;
        if (!button->text.isEmpty())
            width = std::max(width, ProductMetrics::buttonMinimumWidth);
        return {width, std::max(ProductMetrics::controlHeight, contents.height() + 8)};
    }
    case CT_ToolButton: {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (tool && tool->toolButtonStyle == Qt::ToolButtonTextBesideIcon && !tool->icon.isNull())
            size.rwidth() += ProductMetrics::iconSpacing - 4;
        return size;
    }
    case CT_LineEdit:
    case CT_ComboBox:
    case CT_SpinBox: {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        if (type == CT_LineEdit)
            size.rwidth() += 2 * (ProductMetrics::fieldPadding - 2);
        size.setHeight(std::max(size.height(), ProductMetrics::controlHeight));
        return size;
    }
    case CT_MenuItem: {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (item && item->menuItemType != QStyleOptionMenuItem::Separator)
            size.setHeight(std::max(size.height() + 4, 26));
        return size;
    }
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

void ProductStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    switch (element) {
    case PE_PanelButtonCommand: {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        drawButtonPanel(painter, option, button && (button->features & QStyleOptionButton::Flat));
        return;
    }
    case PE_PanelLineEdit: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        // A line edit inside a spin box or an editable combo box: the outer control draws the frame.
        if (frame && frame->lineWidth <= 0) {
            painter->fillRect(
                option->rect,
                option->palette.brush(isDisabled(option) ? QPalette::Disabled : QPalette::Active, QPalette::Base));
            return;
        }
        drawFieldFrame(painter, option, true, ProductStyle::isInvalid(widget));
        return;
    }
    case PE_FrameLineEdit:
        drawFieldFrame(painter, option, false, ProductStyle::isInvalid(widget));
        return;
    case PE_IndicatorBranch: {
        if (!(option->state & State_Children))
            return;
        const QRectF box = QRectF(0, 0, 9, 9);
        QRectF placed = box;
        placed.moveCenter(QRectF(option->rect).center());
        drawChevron(painter, placed, (option->state & State_Open) ? Qt::DownArrow : Qt::RightArrow,
                    inkOf(option, QPalette::Text));
        return;
    }
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowUp:
    case PE_IndicatorArrowLeft:
    case PE_IndicatorArrowRight: {
        const Qt::ArrowType direction = element == PE_IndicatorArrowDown   ? Qt::DownArrow
                                        : element == PE_IndicatorArrowUp   ? Qt::UpArrow
                                        : element == PE_IndicatorArrowLeft ? Qt::LeftArrow
                                                                           : Qt::RightArrow;
        QRectF placed(0, 0, 8, 8);
        placed.moveCenter(QRectF(option->rect).center());
        drawChevron(painter, placed, direction, inkOf(option));
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ProductStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (QStyleOptionButton copy; (element == CE_PushButton || element == CE_PushButtonBevel ||
                                  element == CE_PushButtonLabel) &&
                                 asMenuButton(option, widget, copy)) {
        drawControl(element, &copy, painter, widget);
        return;
    }
    switch (element) {
    case CE_PushButtonBevel: {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!button)
            break;
        proxy()->drawPrimitive(PE_PanelButtonCommand, button, painter, widget);
        if (button->features & QStyleOptionButton::HasMenu) {
            QRectF arrow(0, 0, ProductMetrics::menuArrowSize, ProductMetrics::menuArrowSize);
            const QRect inside = button->rect.adjusted(0, 0, -(ProductMetrics::buttonPadding - 4), 0);
            arrow.moveCenter(QPointF(inside.right() - ProductMetrics::menuArrowSize / 2.0, inside.center().y() + 1));
            drawChevron(painter, visualRect(button->direction, button->rect, arrow.toAlignedRect()), Qt::DownArrow,
                        inkOf(option));
        }
        return;
    }
    case CE_PushButtonLabel: {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!button)
            break;
        QRect area = button->rect;
        if (button->features & QStyleOptionButton::HasMenu)
            area.setRight(area.right() - proxy()->pixelMetric(PM_MenuButtonIndicator, button, widget) -
                          (ProductMetrics::buttonPadding - 4) / 2);
        QColor ink = inkOf(option);
        if (roleOf(widget) == ButtonRole::destructive && !isDisabled(option))
            ink = colour(ProductPalette::error, option);
        const QFontMetrics metrics = button->fontMetrics;
        const int flags = mnemonicFlags(proxy(), option, widget);
        const int textWidth = button->text.isEmpty() ? 0 : metrics.size(flags, button->text).width();
        const bool hasIcon = !button->icon.isNull();
        const int iconWidth = hasIcon ? button->iconSize.width() : 0;
        const int spacing = hasIcon && textWidth > 0 ? ProductMetrics::iconSpacing : 0;
        const int total = iconWidth + spacing + textWidth;
        int left = area.left() + (area.width() - total) / 2;
        // A title wider than the button starts at the padding and is clipped at the other end.
        left = std::max(left, area.left() + (button->features & QStyleOptionButton::Flat ? 4 : 8));
        painter->save();
        if (hasIcon) {
            const QIcon::Mode mode = isDisabled(option) ? QIcon::Disabled : QIcon::Normal;
            const QIcon::State state = (option->state & State_On) ? QIcon::On : QIcon::Off;
            const QPixmap pixmap =
                button->icon.pixmap(button->iconSize, painter->device()->devicePixelRatioF(), mode, state);
            const QRect iconRect(left, area.top() + (area.height() - button->iconSize.height()) / 2,
                                 button->iconSize.width(), button->iconSize.height());
            painter->drawPixmap(visualRect(button->direction, button->rect, iconRect), pixmap);
        }
        if (textWidth > 0) {
            const QRect textRect(left + iconWidth + spacing, area.top(), area.right() - (left + iconWidth + spacing),
                                 area.height());
            painter->setPen(ink);
            painter->drawText(visualRect(button->direction, button->rect, textRect),
                              int(Qt::AlignLeft | Qt::AlignVCenter) | flags, button->text);
        }
        painter->restore();
        return;
    }
    case CE_ToolButtonLabel: {
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        // A symbol beside its title keeps the same distance from it as on a push button.
        if (!tool || tool->toolButtonStyle != Qt::ToolButtonTextBesideIcon || tool->icon.isNull() ||
            tool->text.isEmpty())
            break;
        const QRect area = tool->rect.adjusted(3, 0, -3, 0);
        const QIcon::Mode mode = isDisabled(option) ? QIcon::Disabled : QIcon::Normal;
        const QPixmap pixmap = tool->icon.pixmap(tool->iconSize, painter->device()->devicePixelRatioF(), mode);
        const QRect iconRect(area.left(), area.top() + (area.height() - tool->iconSize.height()) / 2,
                             tool->iconSize.width(), tool->iconSize.height());
        painter->drawPixmap(visualRect(tool->direction, tool->rect, iconRect), pixmap);
        const QRect textRect = area.adjusted(tool->iconSize.width() + ProductMetrics::iconSpacing, 0, 0, 0);
        painter->save();
        painter->setFont(tool->font);
        painter->setPen(inkOf(option));
        painter->drawText(visualRect(tool->direction, tool->rect, textRect),
                          int(Qt::AlignLeft | Qt::AlignVCenter) | mnemonicFlags(proxy(), option, widget), tool->text);
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ProductStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                      const QWidget* widget) const {
    switch (control) {
    case CC_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // Nothing to scroll: no thumb that fills the whole track.
        if (!bar || bar->maximum <= bar->minimum)
            return;
        const QRect slider = proxy()->subControlRect(control, option, SC_ScrollBarSlider, widget);
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const qreal inset = (ProductMetrics::scrollBarExtent - ProductMetrics::scrollThumbThickness) / 2.0;
        const QRectF thumb =
            horizontal ? QRectF(slider).adjusted(2, inset, -2, -inset) : QRectF(slider).adjusted(inset, 2, -inset, -2);
        const bool active = (bar->state & State_Sunken) ||
                            (bar->activeSubControls & SC_ScrollBarSlider && bar->state & State_MouseOver);
        QColor fill = colour(active ? ProductPalette::secondary : ProductPalette::controlEdge, option);
        if (isDisabled(option))
            fill = colour(ProductPalette::border, option);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal radius = ProductMetrics::scrollThumbThickness / 2.0;
        painter->fillPath(rounded(thumb, radius), fill);
        painter->restore();
        return;
    }
    case CC_ComboBox: {
        const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (!box)
            break;
        if (box->editable)
            drawFieldFrame(painter, option, true, ProductStyle::isInvalid(widget));
        else
            drawButtonPanel(painter, option, !box->frame);
        const QRect arrowArea = proxy()->subControlRect(control, option, SC_ComboBoxArrow, widget);
        QRectF arrow(0, 0, ProductMetrics::menuArrowSize, ProductMetrics::menuArrowSize);
        arrow.moveCenter(QRectF(arrowArea).center() + QPointF(0, 1));
        drawChevron(painter, arrow, Qt::DownArrow, inkOf(option));
        return;
    }
    case CC_SpinBox: {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (!spin)
            break;
        if (spin->frame)
            drawFieldFrame(painter, option, true, ProductStyle::isInvalid(widget));
        if (spin->buttonSymbols == QAbstractSpinBox::NoButtons)
            return;
        const QRect up = proxy()->subControlRect(control, option, SC_SpinBoxUp, widget);
        const QRect down = proxy()->subControlRect(control, option, SC_SpinBoxDown, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The buttons belong to the field: one column inside its frame, parted from the text by a line.
        const int lineX = std::min(up.left(), down.left()) - 1;
        painter->setPen(QPen(colour(ProductPalette::border, option), 1));
        painter->drawLine(QPointF(lineX + 0.5, option->rect.top() + 5),
                          QPointF(lineX + 0.5, option->rect.bottom() - 4));
        painter->restore();
        for (const auto& [rect, direction, step] :
             {std::tuple{up, Qt::UpArrow, QAbstractSpinBox::StepUpEnabled},
              std::tuple{down, Qt::DownArrow, QAbstractSpinBox::StepDownEnabled}}) {
            QStyleOption arrowState = *option;
            if (!(spin->stepEnabled & step))
                arrowState.state &= ~State_Enabled;
            QRectF arrow(0, 0, 7, 7);
            arrow.moveCenter(QRectF(rect).center());
            drawChevron(painter, arrow, direction, inkOf(&arrowState));
        }
        return;
    }
    case CC_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider)
            break;
        const QRect groove = proxy()->subControlRect(control, option, SC_SliderGroove, widget);
        const QRect handle = proxy()->subControlRect(control, option, SC_SliderHandle, widget);
        const bool horizontal = slider->orientation == Qt::Horizontal;
        const bool disabled = isDisabled(option);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QRectF track = QRectF(groove);
        if (horizontal) {
            track.setTop(groove.center().y() - 1.5);
            track.setHeight(4);
        } else {
            track.setLeft(groove.center().x() - 1.5);
            track.setWidth(4);
        }
        painter->fillPath(rounded(track, 2),
                          colour(disabled ? ProductPalette::border : ProductPalette::controlEdge, option));
        QRectF filled = track;
        if (horizontal)
            filled.setRight(handle.center().x());
        else
            filled.setTop(handle.center().y());
        painter->fillPath(rounded(filled, 2), disabled ? inkOf(option) : colour(ProductPalette::segmentTint, option));
        QRectF knob(0, 0, 16, 16);
        knob.moveCenter(QRectF(handle).center());
        painter->setBrush(option->palette.color(disabled ? QPalette::Disabled : QPalette::Active, QPalette::Button));
        painter->setPen(QPen(colour(ProductPalette::controlEdge, option), 1));
        painter->drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));
        if (option->state & State_HasFocus) {
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), 2));
            painter->drawEllipse(knob.adjusted(1, 1, -1, -1));
        }
        painter->restore();
        return;
    }
    case CC_ToolButton: {
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        // A symbol-only button whose click opens its menu (the "•••" options): the symbol says it, no arrow.
        if (tool && (tool->features & QStyleOptionToolButton::HasMenu) &&
            !(tool->features & QStyleOptionToolButton::MenuButtonPopup) &&
            tool->toolButtonStyle == Qt::ToolButtonIconOnly) {
            QStyleOptionToolButton plain = *tool;
            plain.features &= ~QStyleOptionToolButton::HasMenu;
            QProxyStyle::drawComplexControl(control, &plain, painter, widget);
            return;
        }
        break;
    }
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect ProductStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                   const QWidget* widget) const {
    if (control == CC_ScrollBar) {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar)
            return QProxyStyle::subControlRect(control, option, subControl, widget);
        // No arrow buttons: the thumb travels the whole bar.
        const QRect whole = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? whole.width() : whole.height();
        const auto [start, thumb] = thumbSpan(bar, length);
        const auto span = [&](int from, int size) {
            return horizontal ? QRect(whole.x() + from, whole.y(), size, whole.height())
                              : QRect(whole.x(), whole.y() + from, whole.width(), size);
        };
        QRect result;
        switch (subControl) {
        case SC_ScrollBarGroove:
            result = whole;
            break;
        case SC_ScrollBarSlider:
            result = span(start, thumb);
            break;
        case SC_ScrollBarSubPage:
            result = span(0, start);
            break;
        case SC_ScrollBarAddPage:
            result = span(start + thumb, length - start - thumb);
            break;
        default:
            return {};
        }
        return visualRect(bar->direction, whole, result);
    }
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    // A spin box's text keeps the same distance from its frame as a line edit's.
    if ((control == CC_SpinBox && subControl == SC_SpinBoxEditField) ||
        (control == CC_ComboBox && subControl == SC_ComboBoxEditField))
        rect.adjust(ProductMetrics::fieldPadding - 3, 0, 0, 0);
    return rect;
}

QRect ProductStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    if (element == SE_ItemViewItemDecoration || element == SE_ItemViewItemText) {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        // A row's icon keeps off the list's edge, and its text off the icon.
        if (item && (item->features & QStyleOptionViewItem::HasDecoration) &&
            item->decorationPosition == QStyleOptionViewItem::Left) {
            const int inset = item->direction == Qt::RightToLeft ? -6 : 6;
            if (element == SE_ItemViewItemDecoration)
                rect.translate(inset, 0);
            else if (inset > 0)
                rect.setLeft(rect.left() + 2 * inset);
            else
                rect.setRight(rect.right() + 2 * inset);
        }
    }
    if (element == SE_LineEditContents) {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        // Room between the frame and the text (and its caret); a frameless edit inside a box keeps the box's.
        if (frame && frame->lineWidth > 0)
            rect.adjust(ProductMetrics::fieldPadding - 2, 0, -(ProductMetrics::fieldPadding - 2), 0);
    }
    return rect;
}
