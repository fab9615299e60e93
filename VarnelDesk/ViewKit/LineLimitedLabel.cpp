#include "ViewKit/LineLimitedLabel.hpp"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

LineLimitedLabel::LineLimitedLabel(const QString& text, int maximumLines, QWidget* parent)
    : ProductLabel(text, parent), m_maximumLines(std::max(1, maximumLines)) {
    setWordWrap(true);
}

LineLimitedLabel::LineLimitedLabel(const QString& text, ProductFont::Style style, int maximumLines, QWidget* parent)
    : LineLimitedLabel(text, maximumLines, parent) {
    setFont(ProductFont::font(style));
}

QStringList LineLimitedLabel::shownLines(int width) const {
    QString text = this->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    int restStart = -1;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        if (lines.size() == m_maximumLines - 1) {
            restStart = line.textStart();
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (restStart >= 0) {
        // The last line takes the rest of the text, cut to fit.
        QString rest = text.mid(restStart);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        lines.append(fontMetrics().elidedText(rest.trimmed(), Qt::ElideRight, std::max(1, width)));
    }
    return lines;
}

int LineLimitedLabel::verticalMargins() const {
    const QMargins margins = contentsMargins();
    return margins.top() + margins.bottom() + 2 * margin();
}

int LineLimitedLabel::limitedHeight(int lines) const {
    return std::clamp(lines, 1, m_maximumLines) * fontMetrics().lineSpacing() + verticalMargins();
}

int LineLimitedLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int textWidth = width - margins.left() - margins.right() - 2 * margin();
    return limitedHeight(static_cast<int>(shownLines(textWidth).size()));
}

QSize LineLimitedLabel::sizeHint() const {
    QSize hint = ProductLabel::sizeHint();
    hint.setHeight(std::min(hint.height(), limitedHeight(m_maximumLines)));
    return hint;
}

QSize LineLimitedLabel::minimumSizeHint() const {
    QSize hint = ProductLabel::minimumSizeHint();
    hint.setHeight(std::min(hint.height(), limitedHeight(m_maximumLines)));
    return hint;
}

void LineLimitedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int lineHeight = fontMetrics().lineSpacing();
    const auto horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    int top = area.top();
    for (const QString& line : shownLines(area.width())) {
        painter.drawText(QRect(area.left(), top, area.width(), lineHeight), horizontal | Qt::TextSingleLine, line);
        top += lineHeight;
    }
}
