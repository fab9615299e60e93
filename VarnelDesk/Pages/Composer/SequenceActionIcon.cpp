#include "Pages/Composer/SequenceActionIcon.hpp"

#include "Pages/Composer/ComposerSymbol.hpp"
#include "Pages/Composer/State/StepPresentation.hpp"
#include "Platform/Applications.hpp"
#include "Platform/Platform.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QFileInfo>
#include <QPainter>

namespace {

QIcon iconFrom(const QString& named) {
    if (QFileInfo(named).isAbsolute())
        return QIcon(named);
    return QIcon::fromTheme(named);
}

} // namespace

SequenceActionIcon::SequenceActionIcon(const SequenceStep& step, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sequenceActionIcon"));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStep(step);
}

void SequenceActionIcon::setStep(const SequenceStep& step) {
    m_symbol = StepPresentation::symbol(step);
    const auto key = StepPresentation::iconKey(step);
    if (key != m_key || (!key && m_location)) {
        m_key = key;
        m_location.reset();
        m_appIcon = QIcon();
        if (isVisible())
            lookUp();
    }
    update();
}

void SequenceActionIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    lookUp();
}

void SequenceActionIcon::lookUp() {
    // The workspace names whichever application it has for the identifier; the bundle itself is not opened.
    m_location = m_key ? platform().applications().applicationLocation(*m_key) : std::nullopt;
    m_appIcon = QIcon();
    if (m_location) {
        if (const auto named = platform().applications().applicationIcon(*m_location))
            m_appIcon = iconFrom(*named);
    }
    update();
}

void SequenceActionIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_location && !m_appIcon.isNull()) {
        m_appIcon.paint(&painter, rect(), Qt::AlignCenter);
        return;
    }
    const QSize glyph(18, 18);
    const QPixmap pixmap =
        ProductSymbol::pixmap(ComposerSymbol::iconName(m_symbol), glyph,
                              ProductPalette::color(ProductPalette::violet, palette()), devicePixelRatioF());
    painter.drawPixmap((width() - glyph.width()) / 2, (height() - glyph.height()) / 2, pixmap);
}
