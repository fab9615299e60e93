#include "Pages/Activity/ActivityRowPainter.hpp"

#include "Pages/Activity/State/ActivityRowText.hpp"

#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStaticText>

#include <cmath>

namespace ActivityRowPainter {

namespace {

constexpr int horizontalPadding = 8;

void paintIcon(QPainter& painter, const QRect& rect, ActivitySeverity level, const QPalette& palette) {
    const QPixmap pixmap = ProductSymbol::pixmap(ActivitySeverities::symbolName(level), QSize(iconSize, iconSize),
                                                 toneColour(ActivitySeverities::tone(level), palette),
                                                 painter.device()->devicePixelRatioF());
    painter.drawPixmap(QRect(rect.left(), rect.center().y() - iconSize / 2, iconSize, iconSize), pixmap);
}

struct ElidedKey {
    QString text;
    QString font;
    int width;
    bool operator==(const ElidedKey&) const = default;
};

size_t qHash(const ElidedKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.width);
}

// A text as a row draws it: shortened to a width in a font, and laid out once. A row's texts are up to 1,200
// characters, and a new cue moves every row on screen: shaping them all again on every paint would cost a frame.
struct Shown {
    QString text;
    QStaticText layout;
};

const Shown& shown(const QFont& font, const QString& text, int width) {
    static QHash<ElidedKey, Shown> cache;
    ElidedKey key{text, font.key(), width};
    if (const auto found = cache.constFind(key); found != cache.cend())
        return *found;
    if (cache.size() > 4096)
        cache.clear();
    QString line = text;
    line.replace(QLatin1Char('\n'), QChar(0x21B5));
    line = QFontMetrics(font).elidedText(line, Qt::ElideRight, width);
    QStaticText layout(line);
    layout.setTextFormat(Qt::PlainText);
    layout.setPerformanceHint(QStaticText::AggressiveCaching);
    layout.prepare(QTransform(), font);
    return *cache.insert(std::move(key), Shown{line, layout});
}

QString elided(const QFont& font, const QString& text, int width) {
    return shown(font, text, width).text;
}

// A text laid out for one line of a rect: where it starts and its layout, shortened with "…" when it is wider.
struct PlacedText {
    QPoint at;
    QStaticText text;
};

PlacedText place(const QFont& font, const QString& text, const QRect& rect, Qt::Alignment alignment = Qt::AlignLeft) {
    const Shown& line = shown(font, text, rect.width());
    const int width = int(std::ceil(line.layout.size().width()));
    const int left = alignment & Qt::AlignRight ? rect.right() + 1 - width : rect.left();
    return {QPoint(left, rect.top() + (rect.height() - QFontMetrics(font).height()) / 2), line.layout};
}

void draw(QPainter& painter, const QFont& font, const PlacedText& placed) {
    painter.setFont(font);
    painter.drawStaticText(placed.at, placed.text);
}

// Draws `text` on one line in `rect` in the painter's font, shortened with "…" when it is wider.
void drawLine(QPainter& painter, const QRect& rect, const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    draw(painter, painter.font(), place(painter.font(), text, rect, alignment));
}

// The rows as painted, kept per record, state and size, their parts placed from the row's top left. A flood of cues
// moves every row on screen at each frame; working the rows out again (the clock time in the locale, the widths, the
// 1,200-character texts shortened, a line's level) would spend the main thread the cue engine needs.
struct RowKey {
    QUuid id;
    int status;
    qint64 duration;
    QSize size;
    bool operator==(const RowKey&) const = default;
};

size_t qHash(const RowKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.id, key.status, key.duration, key.size.width(), key.size.height());
}

struct PaintedCue {
    PlacedText time;
    PlacedText name;
    PlacedText address;
    PlacedText duration;
    QRect status;
};

struct PaintedLine {
    ActivitySeverity level;
    QRect icon;
    PlacedText time;
    PlacedText text;
};

template <class Row> QHash<RowKey, Row>& rowCache() {
    static QHash<RowKey, Row> rows;
    if (rows.size() > 2048)
        rows.clear();
    return rows;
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

int cueRowHeight(bool named) {
    const int address = QFontMetrics(addressFont()).height();
    const int name = named ? QFontMetrics(nameFont()).height() : 0;
    return std::max(name + address, QFontMetrics(rowFont()).height()) + 10;
}

int sectionHeight() {
    return QFontMetrics(ProductFont::font(ProductFont::caption)).height() + 14;
}

int widthOf(const QFont& font, const QString& text) {
    static QHash<ElidedKey, int> widths;
    ElidedKey key{text, font.key(), -1};
    if (const auto found = widths.constFind(key); found != widths.cend())
        return *found;
    if (widths.size() > 4096)
        widths.clear();
    return *widths.insert(std::move(key), int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))));
}

void paintLogRow(QPainter& painter, const QRect& rect, const LogEntry& entry, const QPalette& palette) {
    auto& rows = rowCache<PaintedLine>();
    const RowKey key{entry.id, -1, -1, rect.size()};
    auto row = rows.constFind(key);
    if (row == rows.cend()) {
        PaintedLine line;
        QRect area = QRect(QPoint(), rect.size()).adjusted(horizontalPadding, 4, -horizontalPadding, -4);
        line.level = ActivitySeverities::classify(entry.text);
        line.icon = area;
        area.setLeft(area.left() + iconSize + 10);
        const QString time = ActivityRowText::shortTime(entry.time);
        const int timeWidth = widthOf(timeFont(), time);
        line.time = place(timeFont(), time, QRect(area.left(), area.top(), timeWidth, area.height()));
        area.setLeft(area.left() + timeWidth + 10);
        line.text = place(rowFont(), entry.text, area);
        row = rows.insert(key, line);
    }
    painter.save();
    painter.translate(rect.topLeft());
    paintIcon(painter, row->icon, row->level, palette);
    painter.setPen(ProductPalette::color(ProductPalette::secondary, palette));
    draw(painter, timeFont(), row->time);
    painter.setPen(palette.color(QPalette::Text));
    draw(painter, rowFont(), row->text);
    painter.restore();
}

int statusWidth(CueActivity::Status status) {
    return iconSize + 4 + widthOf(rowFont(), rawValue(status));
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

CueRowLayout layoutCueRow(const QRect& rect, const CueActivity& cue) {
    CueRowLayout layout;
    QRect area = rect.adjusted(horizontalPadding, 3, -horizontalPadding, -3);

    layout.timeText = ActivityRowText::clockTime(cue.time);
    layout.time = QRect(area.left(), area.top(), widthOf(timeFont(), layout.timeText), area.height());
    area.setLeft(layout.time.right() + 1 + 8);

    const int status = statusWidth(cue.status);
    layout.status = QRect(area.right() - status + 1, area.top(), status, area.height());
    area.setRight(layout.status.left() - 1 - 8);
    if (cue.duration) {
        layout.durationText = ActivityRowText::duration(*cue.duration);
        const int width = widthOf(timeFont(), layout.durationText);
        layout.duration = QRect(area.right() - width + 1, area.top(), width, area.height());
        area.setRight(layout.duration.left() - 1 - 8);
    }

    const int addressHeight = QFontMetrics(addressFont()).height();
    const int nameHeight = cue.name ? QFontMetrics(nameFont()).height() : 0;
    int top = area.center().y() - (addressHeight + nameHeight) / 2;
    if (cue.name) {
        layout.name = QRect(area.left(), top, area.width(), nameHeight);
        layout.nameText = elided(nameFont(), *cue.name, layout.name.width());
        top += nameHeight;
    }
    layout.address = QRect(area.left(), top, area.width(), addressHeight);
    layout.addressText = elided(addressFont(), cue.address, layout.address.width());
    return layout;
}

void paintCueRow(QPainter& painter, const QRect& rect, const CueActivity& cue, const QPalette& palette) {
    auto& rows = rowCache<PaintedCue>();
    const RowKey key{cue.id, int(cue.status), cue.duration ? qint64(cue.duration->count()) : -1, rect.size()};
    auto row = rows.constFind(key);
    if (row == rows.cend()) {
        const CueRowLayout layout = layoutCueRow(QRect(QPoint(), rect.size()), cue);
        PaintedCue painted;
        painted.time = place(timeFont(), layout.timeText, layout.time);
        if (cue.duration)
            painted.duration = place(timeFont(), layout.durationText, layout.duration);
        if (cue.name)
            painted.name = place(nameFont(), *cue.name, layout.name);
        painted.address = place(addressFont(), cue.address, layout.address);
        painted.status = layout.status;
        row = rows.insert(key, painted);
    }
    painter.save();
    painter.translate(rect.topLeft());
    painter.setPen(ProductPalette::color(ProductPalette::secondary, palette));
    draw(painter, timeFont(), row->time);
    if (cue.duration)
        draw(painter, timeFont(), row->duration);
    paintStatus(painter, row->status, cue.status, palette);
    painter.setPen(palette.color(QPalette::Text));
    if (cue.name)
        draw(painter, nameFont(), row->name);
    draw(painter, addressFont(), row->address);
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
