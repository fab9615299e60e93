#include "Pages/Activity/ActivityRowPainter.hpp"

#include "Pages/Activity/State/ActivityRowText.hpp"

#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QFontMetrics>
#include <QPainter>

namespace ActivityRowPainter {

namespace {

constexpr int horizontalPadding = 8;

void paintIcon(QPainter& painter, const QRect& rect, ActivitySeverity level, const QPalette& palette) {
    const QPixmap pixmap = ProductSymbol::pixmap(ActivitySeverities::symbolName(level), QSize(iconSize, iconSize),
                                                 toneColour(ActivitySeverities::tone(level), palette),
                                                 painter.device()->devicePixelRatioF());
    painter.drawPixmap(QRect(rect.left(), rect.center().y() - iconSize / 2, iconSize, iconSize), pixmap);
}

// Draws `text` on one line, elided at the end, in `rect`.
void drawLine(QPainter& painter, const QRect& rect, const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    const QFontMetrics metrics(painter.font());
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar(0x21B5));
    painter.drawText(rect, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine),
                     metrics.elidedText(shown, Qt::ElideRight, rect.width()));
}

} // namespace

QColor toneColour(ActivityTone tone, const QPalette& palette) {
    switch (tone) {
    case ActivityTone::success:
        return ProductPalette::color(ProductPalette::success, palette);
    case ActivityTone::warning:
        return ProductPalette::color(ProductPalette::warning, palette);
    case ActivityTone::error:
        return ProductPalette::color(ProductPalette::error, palette);
    case ActivityTone::secondaryLabel:
        break;
    }
    return palette.color(QPalette::PlaceholderText);
}

QFont rowFont() {
    return ProductFont::font(ProductFont::callout);
}

QFont nameFont() {
    QFont font = rowFont();
    font.setWeight(QFont::Medium);
    return font;
}

QFont addressFont() {
    return ProductFont::monospaced(10);
}

// The application's faces draw every digit at one width, which keeps the times in one column.
QFont timeFont() {
    return rowFont();
}

int logRowHeight() {
    return QFontMetrics(rowFont()).height() + 8;
}

int cueRowHeight(const CueActivity& cue) {
    const int address = QFontMetrics(addressFont()).height();
    const int name = cue.name ? QFontMetrics(nameFont()).height() : 0;
    return std::max(name + address, QFontMetrics(rowFont()).height()) + 10;
}

int sectionHeight() {
    return QFontMetrics(ProductFont::font(ProductFont::caption)).height() + 14;
}

void paintLogRow(QPainter& painter, const QRect& rect, const LogEntry& entry, const QPalette& palette) {
    painter.save();
    QRect area = rect.adjusted(horizontalPadding, 4, -horizontalPadding, -4);
    const auto level = ActivitySeverities::classify(entry.text);
    paintIcon(painter, area, level, palette);
    area.setLeft(area.left() + iconSize + 10);

    painter.setFont(timeFont());
    const QString time = ActivityRowText::shortTime(entry.time);
    const int timeWidth = QFontMetrics(painter.font()).horizontalAdvance(time);
    painter.setPen(ProductPalette::color(ProductPalette::secondary, palette));
    drawLine(painter, QRect(area.left(), area.top(), timeWidth, area.height()), time);
    area.setLeft(area.left() + timeWidth + 10);

    painter.setFont(rowFont());
    painter.setPen(palette.color(QPalette::Text));
    drawLine(painter, area, entry.text);
    painter.restore();
}

int statusWidth(CueActivity::Status status) {
    // A little room so the label is never elided by rounding.
    return iconSize + 4 + QFontMetrics(rowFont()).horizontalAdvance(rawValue(status)) + 2;
}

int paintStatus(QPainter& painter, const QRect& rect, CueActivity::Status status, const QPalette& palette,
                Qt::Alignment alignment) {
    painter.save();
    const auto level = ActivitySeverities::of(status);
    const int width = statusWidth(status);
    const int left = alignment & Qt::AlignRight ? rect.right() - width + 1 : rect.left();
    paintIcon(painter, QRect(left, rect.top(), iconSize, rect.height()), level, palette);
    painter.setFont(rowFont());
    painter.setPen(toneColour(ActivitySeverities::tone(level), palette));
    drawLine(painter, QRect(left + iconSize + 4, rect.top(), width - iconSize - 4, rect.height()), rawValue(status));
    painter.restore();
    return width;
}

void paintCueRow(QPainter& painter, const QRect& rect, const CueActivity& cue, const QPalette& palette) {
    painter.save();
    QRect area = rect.adjusted(horizontalPadding, 3, -horizontalPadding, -3);

    painter.setFont(timeFont());
    const QString time = ActivityRowText::clockTime(cue.time);
    const int timeWidth = QFontMetrics(painter.font()).horizontalAdvance(time);
    painter.setPen(ProductPalette::color(ProductPalette::secondary, palette));
    drawLine(painter, QRect(area.left(), area.top(), timeWidth, area.height()), time);
    area.setLeft(area.left() + timeWidth + 8);

    const int status = paintStatus(painter, area, cue.status, palette);
    area.setRight(area.right() - status - 8);
    if (cue.duration) {
        painter.setFont(timeFont());
        painter.setPen(ProductPalette::color(ProductPalette::secondary, palette));
        const QString duration = ActivityRowText::duration(*cue.duration);
        const int width = QFontMetrics(painter.font()).horizontalAdvance(duration);
        drawLine(painter, QRect(area.right() - width + 1, area.top(), width, area.height()), duration);
        area.setRight(area.right() - width - 8);
    }

    const int addressHeight = QFontMetrics(addressFont()).height();
    const int nameHeight = cue.name ? QFontMetrics(nameFont()).height() : 0;
    int top = area.center().y() - (addressHeight + nameHeight) / 2;
    if (cue.name) {
        painter.setFont(nameFont());
        painter.setPen(palette.color(QPalette::Text));
        drawLine(painter, QRect(area.left(), top, area.width(), nameHeight), *cue.name);
        top += nameHeight;
    }
    painter.setFont(addressFont());
    painter.setPen(palette.color(QPalette::Text));
    drawLine(painter, QRect(area.left(), top, area.width(), addressHeight), cue.address);
    painter.restore();
}

void paintSection(QPainter& painter, const QRect& rect, const QString& title, const QPalette& palette) {
    painter.save();
    QFont font = ProductFont::font(ProductFont::caption);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(ProductPalette::color(ProductPalette::secondary, palette));
    drawLine(painter, rect.adjusted(horizontalPadding, 6, -horizontalPadding, 0), title);
    painter.restore();
}

} // namespace ActivityRowPainter
