#include "ViewKit/SelectableText.hpp"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The narrowest a value gets, and the widest it asks for on its own; a layout may give it more.
constexpr int narrowestWidth = 60;
constexpr int widestPreferredWidth = 480;

// Words wrap between words; a text with no space at all (an address) wraps anywhere, since beside a label a break at
// its first slash would leave the slash alone on a line. On a line of its own an address breaks at its separators.
QTextOption wrapping(Qt::Alignment alignment, const QString& text, bool separators) {
    QTextOption option(alignment);
    const bool words = separators || std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
    option.setWrapMode(words ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WrapAnywhere);
    return option;
}

} // namespace

SelectableText::SelectableText(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // A click gives it the focus, so Ctrl+C copies what the mouse selected; the keyboard cannot select in it, so it is
    // no Tab stop.
    setFocusPolicy(Qt::ClickFocus);
    document()->setDocumentMargin(0);
    document()->setDefaultTextOption(wrapping(m_alignment, QString(), m_breaksAtSeparators));
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyLook();
}

SelectableText::SelectableText(ProductFont::Style style, QWidget* parent) : SelectableText(parent) {
    setFont(ProductFont::font(style));
}

void SelectableText::setText(const QString& text) {
    if (text == toPlainText())
        return;
    document()->setDefaultTextOption(wrapping(m_alignment, text, m_breaksAtSeparators));
    setPlainText(text);
    m_heights.clear();
    updateGeometry();
}

void SelectableText::setTextAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    document()->setDefaultTextOption(wrapping(alignment, toPlainText(), m_breaksAtSeparators));
}

void SelectableText::setBreaksAtSeparators(bool breaks) {
    m_breaksAtSeparators = breaks;
    document()->setDefaultTextOption(wrapping(m_alignment, toPlainText(), breaks));
    m_heights.clear();
    updateGeometry();
}

int SelectableText::heightForWidth(int width) const {
    if (const auto known = m_heights.constFind(width); known != m_heights.cend())
        return *known;
    // The shown document's own layout follows the widget's width; a copy measures any other.
    const std::unique_ptr<QTextDocument> measured(document()->clone());
    measured->setDefaultFont(font());
    measured->setTextWidth(std::max(width, 1));
    const int height = int(std::ceil(std::max(measured->size().height(), QFontMetricsF(font()).height())));
    if (m_heights.size() > 32)
        m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

QSize SelectableText::sizeHint() const {
    // As wide as its longest line, up to a bound: a short value keeps one line, a long one wraps in what it gets.
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const auto& line : toPlainText().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int width = std::clamp(int(std::ceil(widest)) + 1, narrowestWidth, widestPreferredWidth);
    return {width, heightForWidth(width)};
}

QSize SelectableText::minimumSizeHint() const {
    const int width = std::min(sizeHint().width(), narrowestWidth);
    return {width, QFontMetrics(font()).height()};
}

void SelectableText::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_heights.clear();
        updateGeometry();
    }
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyLook();
}

void SelectableText::applyLook() {
    // A label's look: the window's text colour over the parent's background.
    m_applying = true;
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colours.color(QPalette::WindowText));
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    m_applying = false;
}
