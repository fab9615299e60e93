/*
 * Measures and paints mapping rows and places the live controls at their end. sizeHint() and
 * paint() both get the text's width from textWidth(), and the controls' widget and the rectangles
 * for each control both come from controlsRect(), so measuring, drawing and hit areas agree. The
 * copy control and the switch are real widgets, made as the view's editors, and their clicks leave
 * as the delegate's own signals.
 */
#include "Pages/Mappings/MappingRowDelegate.hpp"

#include "Pages/Builder/AppIcon.hpp"
#include "Pages/Mappings/MappingRowControls.hpp"
#include "Pages/Mappings/MappingSymbol.hpp"
#include "Pages/Mappings/State/MappingListModel.hpp"
#include "ViewKit/FocusRing.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int inset = 4; // the selection's rounded shape inside the list
constexpr int horizontalPadding = 6;
constexpr int verticalPadding = 4;
constexpr int spacing = 8;
constexpr int iconSize = 26;
constexpr int lineSpacing = 3;           // between the title, the address and the warning
constexpr int controlsGap = 3 + spacing; // the flexible space before the controls, at least 3

// Reads the model's item directly instead of going through roles, so it works only when the view
// holds a MappingListModel itself. Callers must expect null for any other model or a row past the
// end.
const MappingListItem* itemAt(const QModelIndex& index) {
    const auto* model = qobject_cast<const MappingListModel*>(index.model());
    if (!model || !index.isValid() || index.row() >= model->rowCount())
        return nullptr;
    return &model->item(index.row());
}

// A title is shown on its own lines, whatever line breaks it holds.
QString oneLine(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Takes 10 off each side and 4 off the top and bottom: a row of 300 by 50 leaves 280 by 42.
QRect contentRect(const QRect& row) {
    return row.adjusted(inset + horizontalPadding, verticalPadding, -inset - horizontalPadding, -verticalPadding);
}

} // namespace

MappingRowDelegate::MappingRowDelegate(QAbstractItemView* view)
    : QAbstractItemDelegate(view), m_view(view), m_titleMetrics(titleFont()),
      m_addressHeight(QFontMetrics(addressFont()).height()), m_warningHeight(QFontMetrics(warningFont()).height()) {
    // A throwaway set of controls is laid out once to learn its size and where each control
    // stands. It is never shown, so its layout has to be activated by hand before the geometries
    // can be read.
    MappingRowControls controls;
    m_controls = controls.sizeHint();
    controls.resize(m_controls);
    controls.layout()->activate();
    m_copyArea = controls.copyGeometry();
    m_switchArea = controls.switchGeometry();
}

QFont MappingRowDelegate::titleFont() {
    QFont font = ProductFont::font(ProductFont::body);
    font.setWeight(QFont::Medium);
    return font;
}

QFont MappingRowDelegate::addressFont() {
    return ProductFont::monospaced(10);
}

QFont MappingRowDelegate::warningFont() {
    return ProductFont::font(ProductFont::caption);
}

// Gives one line when the title fits, otherwise two: the first broken at a word where possible,
// the second cut with an ellipsis.
QStringList MappingRowDelegate::titleLines(const QString& title, int width) {
    const QString text = oneLine(title);
    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    QTextLayout layout(text, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    // Only one line is laid out, since its length is enough to tell where the rest of the title
    // starts.
    QTextLine first = layout.createLine();
    first.setLineWidth(std::max(width, 1));
    layout.endLayout();
    const int end = first.isValid() ? first.textStart() + first.textLength() : 0;
    // With no usable break the title falls back to a single cut line.
    if (end <= 0 || end >= text.size())
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    // If "Mute Main " fits and "Output" does not, the break falls after the space, and trimming
    // gives "Mute Main" and "Output".
    return {text.left(end).trimmed(), metrics.elidedText(text.mid(end).trimmed(), Qt::ElideRight, width)};
}

QString MappingRowDelegate::addressLine(const QString& address, int width, qsizetype distinctFrom) {
    const QFontMetrics metrics(addressFont());
    // With no shared start to give up the middle is cut; an address that fits comes back whole.
    if (distinctFrom <= 0 || distinctFrom >= address.size() || metrics.horizontalAdvance(address) <= width)
        return metrics.elidedText(address, Qt::ElideMiddle, width);
    // The start the rows share gives way first, only as far as needed, so that what tells this row from the others
    // stays in sight.
    const QString fromTheEnd = metrics.elidedText(address, Qt::ElideLeft, width);
    // One character of the cut text is the ellipsis, and the rest is the visible end. For
    // "/app/mixer/volume" with distinctFrom 11, six characters must show: "…ixer/volume" shows
    // eleven and is used, "…lume" shows four and is not.
    if (fromTheEnd.size() - 1 >= address.size() - distinctFrom)
        return fromTheEnd;
    const QString ellipsis(QChar(0x2026));
    // The distinct part alone is too wide, so the shared start shrinks to one ellipsis, whose
    // width is set aside first, and the distinct part is cut in its middle.
    return ellipsis + metrics.elidedText(address.mid(distinctFrom), Qt::ElideMiddle,
                                         std::max(0, width - metrics.horizontalAdvance(ellipsis)));
}

// With controls 60 wide, a row of 300 leaves 300 - 20 - 11 - 60 = 209 for text, and 175 beside an
// icon. Very narrow rows still get 1, so the text code never sees zero or less.
int MappingRowDelegate::textWidth(const MappingListItem& item, int rowWidth) const {
    int width = rowWidth - 2 * (inset + horizontalPadding) - controlsGap - m_controls.width();
    if (item.showsIcon)
        width -= iconSize + spacing;
    return std::max(width, 1);
}

// Here width is the text's width from textWidth(), not the row's.
int MappingRowDelegate::rowHeight(const MappingListItem& item, int width) const {
    // Every row is measured at each layout of the list, so a title's width is measured once.
    if (m_titleWidths.size() > 4096)
        m_titleWidths.clear();
    auto titleWidth = m_titleWidths.constFind(item.title);
    if (titleWidth == m_titleWidths.cend())
        titleWidth = m_titleWidths.insert(item.title, m_titleMetrics.horizontalAdvance(oneLine(item.title)));
    // The same test as in titleLines(), on the same font and text; if the two drifted apart,
    // titles would be drawn in rows of the wrong height.
    const bool twoLines = *titleWidth > width;
    int texts = twoLines ? m_titleMetrics.lineSpacing() + m_titleMetrics.height() : m_titleMetrics.height();
    texts += lineSpacing + m_addressHeight;
    if (!item.warning.isEmpty())
        texts += lineSpacing + m_warningHeight;
    // The tallest of texts, icon and controls decides: texts of 40 beside an icon of 26 and
    // controls of 20 give 48 with the padding.
    return std::max({texts, item.showsIcon ? iconSize : 0, m_controls.height()}) + 2 * verticalPadding;
}

QSize MappingRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* item = itemAt(index);
    if (!item)
        return {};
    // The width is the viewport's, so heights hold only until it is resized, and the view has to
    // lay its rows out again then.
    const int width = m_view->viewport()->width();
    return {width, rowHeight(*item, textWidth(*item, width))};
}

void MappingRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* item = itemAt(index);
    if (!item)
        return;
    const QPalette& palette = option.palette;
    painter->save();
    if (option.state & QStyle::State_Selected) {
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(option.rect).adjusted(inset, 1, -inset, -1), 6, 6);
        painter->fillPath(shape, ProductPalette::color(ProductPalette::selection, palette));
    }
    if ((option.state & QStyle::State_HasFocus) && FocusRing::isShown())
        FocusRing::paint(*painter, QRectF(option.rect).adjusted(inset, 1, -inset, -1), palette);

    QRect area = contentRect(option.rect);
    if (item->showsIcon) {
        const QRect icon(area.left(), area.center().y() - iconSize / 2, iconSize, iconSize);
        const qreal ratio = painter->device()->devicePixelRatioF();
        // A row without a location, or whose icon cannot be loaded, gets its symbol instead.
        const QIcon application = item->location ? AppIcon::load(*item->location) : QIcon();
        if (!application.isNull())
            application.paint(painter, icon);
        else
            painter->drawPixmap(icon, MappingSymbol::pixmap(item->symbol, icon.size(),
                                                            ProductPalette::color(ProductPalette::secondary, palette),
                                                            ratio));
        // QRect::right() is the last pixel inside, hence the 1: an icon from 10 ends at 35, and
        // the text starts at 44.
        area.setLeft(icon.right() + 1 + spacing);
    }
    // textWidth() has already taken off the icon, so this only keeps the text clear of the
    // controls. It must follow setLeft(), which changes the width.
    area.setWidth(textWidth(*item, option.rect.width()));

    const QStringList title = titleLines(item->title, area.width());
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics addressMetrics(addressFont());
    const QFontMetrics warningMetrics(warningFont());
    // Counts the lines really drawn, so the block is centred even when the title took one line
    // where two were measured.
    int height = (int(title.size()) - 1) * titleMetrics.lineSpacing() + titleMetrics.height() + lineSpacing +
                 addressMetrics.height();
    if (!item->warning.isEmpty())
        height += lineSpacing + warningMetrics.height();
    int top = area.top() + (area.height() - height) / 2;
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // A switched-off mapping reads dimmed, in the secondary text colour, which keeps 4.5:1 on the row and selection.
    const QColor ink = item->enabled ? palette.color(QPalette::WindowText)
                                     : ProductPalette::color(ProductPalette::secondary, palette);
    painter->setPen(ink);
    painter->setFont(titleFont());
    for (const auto& line : title) {
        painter->drawText(QRect(area.left(), top, area.width(), titleMetrics.height()), flags, line);
        top += titleMetrics.lineSpacing();
    }
    // The loop has moved a full line spacing past the last title line; this swaps it for the
    // line's height and adds the gap. With a height of 16 and a spacing of 19, the address starts
    // 19 below the last title line's top.
    top += titleMetrics.height() - titleMetrics.lineSpacing() + lineSpacing;
    painter->setFont(addressFont());
    painter->drawText(QRect(area.left(), top, area.width(), addressMetrics.height()), flags,
                      addressLine(item->address, area.width(), item->distinctFrom));
    top += addressMetrics.height() + lineSpacing;
    if (!item->warning.isEmpty()) {
        painter->setFont(warningFont());
        painter->setPen(ProductPalette::color(ProductPalette::warning, palette));
        painter->drawText(QRect(area.left(), top, area.width(), warningMetrics.height()), flags,
                          warningMetrics.elidedText(item->warning, Qt::ElideRight, area.width()));
    }
    painter->restore();
}

// The view owns the controls through their parent. Their signals are passed straight on, so
// listeners connect once to the delegate and not to each row.
QWidget* MappingRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* controls = new MappingRowControls(parent);
    connect(controls, &MappingRowControls::copyClicked, this, &MappingRowDelegate::copyRequested);
    connect(controls, &MappingRowControls::switchClicked, this, &MappingRowDelegate::enableRequested);
    return controls;
}

// Data flows only this way: nothing is written back to the model from the controls, and a click
// leaves as a signal instead.
void MappingRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const auto* item = itemAt(index);
    auto* controls = qobject_cast<MappingRowControls*>(editor);
    if (item && controls)
        controls->setRow(item->row.id(), item->title, item->copied, item->enabled);
}

QRect MappingRowDelegate::controlsRect(const QRect& row) const {
    const QRect area = contentRect(row);
    // Aligned to the content's right edge: in a row of 300 the content ends at pixel 289, so
    // controls 60 wide start at 230.
    return QRect(QPoint(area.right() + 1 - m_controls.width(), area.center().y() - m_controls.height() / 2),
                 m_controls);
}

QRect MappingRowDelegate::copyRect(const QRect& row) const {
    // Moves the area measured in the constructor into the coordinates of the given row, so it
    // needs no open controls.
    return m_copyArea.translated(controlsRect(row).topLeft());
}

QRect MappingRowDelegate::switchRect(const QRect& row) const {
    return m_switchArea.translated(controlsRect(row).topLeft());
}

void MappingRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const {
    // Uses the same rectangle as copyRect() and switchRect(), which keeps the reported areas over
    // the real widgets.
    editor->setGeometry(controlsRect(option.rect));
}
