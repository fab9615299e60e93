#include "ViewKit/ProductSectionHeading.hpp"

#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QEvent>
#include <QHBoxLayout>

ProductSectionHeading::ProductSectionHeading(const QString& title, const QString& icon, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_symbol(new QLabel(this)),
      m_title(new ProductLabel(title, ProductFont::headline, this)) {
    m_title->setObjectName(QStringLiteral("sectionHeadingTitle"));
    m_title->setAccessibleDescription(QStringLiteral("heading"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_symbol);
    row->addWidget(m_title, 1);
    updateIcon();
}

QString ProductSectionHeading::title() const {
    return m_title->text();
}

void ProductSectionHeading::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateIcon();
}

void ProductSectionHeading::updateIcon() {
    m_symbol->setPixmap(
        ProductSymbol::pixmap(m_icon, QSize(15, 15), palette().color(QPalette::WindowText), devicePixelRatioF()));
}
