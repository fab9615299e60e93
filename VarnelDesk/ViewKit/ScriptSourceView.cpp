/*
 * Builds a text document from a script, one block per script line, in which plain pieces and
 * tinted markers alternate as needed and a marker's format keeps the text it stands for.
 * setSource() stores the script and fill() rebuilds the document from it, as does a palette
 * change; fill() ends by fitting the height, which a new width does again. Copying walks the same
 * blocks and reads the originals back out of the formats. The gutter is a child widget that leaves
 * its painting to the view, which knows where the wrapped lines lie.
 */
#include "ViewKit/ScriptSourceView.hpp"

#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/State/ScriptText.hpp"

#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QtMath>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace {

// The character a marker stands for, kept in its format.
constexpr int originalProperty = QTextFormat::UserProperty + 1;

const QString continuationMark = QStringLiteral("↪");

} // namespace

// Hands its painting to the view because the block geometry it needs comes from protected members
// of QPlainTextEdit.
class ScriptSourceGutter final : public QWidget {
public:
    explicit ScriptSourceGutter(ScriptSourceView* view) : QWidget(view), m_view(view) {}

protected:
    void paintEvent(QPaintEvent* event) override { m_view->paintGutter(event); }

private:
    ScriptSourceView* m_view;
};

ScriptSourceView::ScriptSourceView(QWidget* parent) : QPlainTextEdit(parent), m_gutter(new ScriptSourceGutter(this)) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Set before gutterWidth() is called below, since that measures the mark in the view's current
    // font.
    setFont(ProductFont::monospaced(13));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAccessibleName(QStringLiteral("Script source"));
    // The viewport gives up this strip on its left, and resizeEvent() lays the gutter over it.
    setViewportMargins(gutterWidth(), 0, 0, 0);
    connect(this, &QPlainTextEdit::updateRequest, m_gutter, [this](const QRect& rect, int dy) {
        // On a scroll the pixels already painted are shifted and only the uncovered strip is
        // painted anew; otherwise just the rows that changed are.
        if (dy != 0)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
}

void ScriptSourceView::setSource(const QString& source) {
    m_source = source;
    fill();
}

void ScriptSourceView::fill() {
    const bool dark = ProductPalette::isDark(palette());
    QTextCharFormat plain;
    QTextCharFormat marker;
    marker.setForeground(ProductPalette::color(ProductPalette::violet, dark));
    marker.setBackground(ProductPalette::color(ProductPalette::violetWash, dark));
    marker.setFontWeight(QFont::Bold);

    clear();
    QTextCursor cursor(document());
    // Groups the insertions into one edit, so the document reports a single change rather than one
    // for each piece.
    cursor.beginEditBlock();
    bool first = true;
    for (const ScriptText::Line& line : ScriptText::lines(m_source)) {
        // A cleared document still has one empty block, which takes the first line. Inserting a
        // block there too would put an empty line on top and shift the block numbers
        // visualLineCount() relies on.
        if (!first)
            cursor.insertBlock();
        first = false;
        for (const ScriptText::Piece& piece : line) {
            if (!piece.isMarker()) {
                cursor.insertText(piece.text, plain);
                continue;
            }
            QTextCharFormat format = marker;
            format.setProperty(originalProperty, piece.original);
            // Thin spaces inside the tint keep neighbouring markers apart.
            cursor.insertText(QStringLiteral("\u2009") + piece.text + QStringLiteral("\u2009"), format);
        }
    }
    cursor.endEditBlock();
    moveCursor(QTextCursor::Start);
    fitHeight();
}

void ScriptSourceView::fitLines(int maxLines) {
    m_fitLines = maxLines;
    fitHeight();
}

// Adds up the laid-out heights of the blocks, so wrapped lines count, and keeps the sum between
// one line and m_fitLines lines. With a line spacing of 17, a margin of 4, a frame of 1 and at
// most 12 lines, three lines give 51 + 8 + 2 = 61, while twenty are cut from 340 to 204 and give
// 214.
void ScriptSourceView::fitHeight() {
    if (m_fitLines <= 0)
        return;
    qreal lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += blockBoundingRect(block).height();
    const qreal most = qreal(m_fitLines) * fontMetrics().lineSpacing();
    const qreal shown = std::clamp(lines, qreal(fontMetrics().lineSpacing()), most);
    setFixedHeight(qCeil(shown + 2 * document()->documentMargin()) + 2 * frameWidth());
}

// The block number equals the script line, counted from 0, because fill() makes one block for
// each; a line that does not exist gives 0.
int ScriptSourceView::visualLineCount(int scriptLine) const {
    const QTextBlock block = document()->findBlockByNumber(scriptLine);
    return block.isValid() && block.layout() ? block.layout()->lineCount() : 0;
}

// Replaces the base class's copy, which would carry the markers' names and thin spaces. The caller
// owns the result.
QMimeData* ScriptSourceView::createMimeDataFromSelection() const {
    const QTextCursor selection = textCursor();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    QString text;
    // The end is inclusive, so a selection that stops at the very start of a block still copies
    // the line feed before it: 0 to 3 over "ab" and a next line gives "ab" and a line feed.
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (block.position() > start)
            text += QLatin1Char('\n');
        for (auto fragments = block.begin(); !fragments.atEnd(); ++fragments) {
            const QTextFragment fragment = fragments.fragment();
            // The part of this fragment inside the selection, in document positions. For "abcd" at
            // position 10 and a selection from 12 to 20, it runs from 12 to 14 and copies "cd".
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            const QVariant original = fragment.charFormat().property(originalProperty);
            // A marker touched at all copies as its one character.
            text +=
                original.isValid() ? original.toString() : fragment.text().mid(from - fragment.position(), to - from);
        }
    }
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

void ScriptSourceView::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // The markers' tint is the scheme's.
    if (event->type() == QEvent::PaletteChange && !m_source.isEmpty())
        fill();
}

// A change of height alone, such as fitHeight() makes, does not fit again, since the lines wrap as
// before.
void ScriptSourceView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = viewport()->geometry();
    m_gutter->setGeometry(area.left() - gutterWidth(), area.top(), gutterWidth(), area.height());
    // Another width wraps the lines anew.
    if (event->size().width() != event->oldSize().width())
        fitHeight();
}

int ScriptSourceView::gutterWidth() const {
    return fontMetrics().horizontalAdvance(continuationMark) + 6;
}

void ScriptSourceView::paintGutter(QPaintEvent* event) {
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.setPen(ProductPalette::color(ProductPalette::secondary, palette()));
    painter.setFont(font());
    // The gutter has the viewport's top and height, so a block's vertical place in the viewport is
    // also its place here.
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF bounds = blockBoundingGeometry(block).translated(offset);
        if (bounds.top() > event->rect().bottom())
            break;
        const QTextLayout* layout = block.layout();
        for (int i = 1; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QRectF row(0, bounds.top() + line.y(), m_gutter->width(), line.height());
            painter.drawText(row, Qt::AlignCenter, continuationMark);
        }
    }
}
