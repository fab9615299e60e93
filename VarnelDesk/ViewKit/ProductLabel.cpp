#include "ViewKit/ProductLabel.hpp"

#include <QEvent>
#include <QPainter>
#include <QStyle>

ProductLabel::ProductLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    // Its colour is a window-text colour; inside an item view the inherited role would be the view's Text.
    setForegroundRole(QPalette::WindowText);
    setTextFormat(Qt::PlainText);
    setText(text);
}

ProductLabel::ProductLabel(const QString& text, ProductFont::Style style, QWidget* parent)
    : ProductLabel(text, parent) {
    setFont(ProductFont::font(style));
}

void ProductLabel::setColour(std::optional<ProductPalette::Colour> colour) {
    m_colour = colour;
    applyColour();
}

void ProductLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyColour();
}

void ProductLabel::applyColour() {
    m_applying = true;
    // Only the text colour is our own, so the label keeps following its window's scheme.
    QPalette own;
    if (m_colour) {
        const QColor colour = ProductPalette::color(*m_colour, parentWidget() ? parentWidget()->palette() : palette());
        own.setColor(QPalette::Active, QPalette::WindowText, colour);
        own.setColor(QPalette::Inactive, QPalette::WindowText, colour);
        setPalette(own);
    } else {
        setPalette(own);
    }
    m_applying = false;
}

void ProductLabel::setElideMode(Qt::TextElideMode mode) {
    m_elideMode = mode;
    setWordWrap(false);
    updateGeometry();
    update();
}

QString ProductLabel::shownText() const {
    if (m_elideMode == Qt::ElideNone)
        return text();
    return fontMetrics().elidedText(text(), m_elideMode, contentsRect().width());
}

QSize ProductLabel::minimumSizeHint() const {
    if (m_elideMode == Qt::ElideNone)
        return QLabel::minimumSizeHint();
    // Room for the ellipsis alone; the height of one line.
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

void ProductLabel::paintEvent(QPaintEvent* event) {
    if (m_elideMode == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    const QString shown = shownText();
    // The whole text is a hover away while it is shortened.
    const QString tip = shown == text() ? QString() : text();
    if (toolTip() != tip)
        setToolTip(tip);
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shown, foregroundRole());
}
