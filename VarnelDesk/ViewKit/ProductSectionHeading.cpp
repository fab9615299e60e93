#include "ViewKit/ProductSectionHeading.hpp"

#include "ViewKit/ProductAccessibility.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/SymbolView.hpp"

#include <QHBoxLayout>

ProductSectionHeading::ProductSectionHeading(const QString& title, const QString& icon, QWidget* parent)
    : QWidget(parent), m_symbol(new SymbolView(icon, 15, ProductSymbol::Tone::text, this)),
      m_title(new ProductLabel(title, ProductFont::headline, this)) {
    m_title->setObjectName(QStringLiteral("sectionHeadingTitle"));
    ProductAccessibility::setHeading(m_title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_symbol);
    row->addWidget(m_title, 1);
}

QString ProductSectionHeading::title() const {
    return m_title->text();
}
