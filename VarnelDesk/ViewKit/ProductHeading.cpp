#include "ViewKit/ProductHeading.hpp"

#include "ViewKit/ProductAccessibility.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ProductHeading::ProductHeading(const QString& title, const QString& subtitle, std::optional<QString> icon,
                               QWidget* parent)
    : QWidget(parent), m_title(new ProductLabel(title, ProductFont::pageTitle, this)),
      m_subtitle(new ProductLabel(subtitle, ProductFont::body, this)) {
    setObjectName(QStringLiteral("productHeading"));
    m_title->setObjectName(QStringLiteral("headingTitle"));
    m_subtitle->setObjectName(QStringLiteral("headingSubtitle"));
    m_subtitle->setColour(ProductPalette::secondary);
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(!subtitle.isEmpty());
    ProductAccessibility::setHeading(m_title);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(13);
    if (icon)
        row->addWidget(new SymbolTile(*icon, 38, 19, 10, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
}

void ProductHeading::setTitle(const QString& title) {
    m_title->setText(title);
}

void ProductHeading::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString ProductHeading::title() const {
    return m_title->text();
}

QString ProductHeading::subtitle() const {
    return m_subtitle->text();
}

SymbolTile::SymbolTile(const QString& symbol, int size, int symbolSize, int radius, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_symbolSize(symbolSize), m_radius(radius) {
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
}

void SymbolTile::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    update();
}

void SymbolTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(tile, ProductPalette::color(ProductPalette::violetWash, palette()));
    const QPixmap glyph =
        ProductSymbol::pixmap(m_symbol, QSize(m_symbolSize, m_symbolSize),
                              ProductPalette::color(ProductPalette::violet, palette()), devicePixelRatioF());
    painter.drawPixmap((m_size - m_symbolSize) / 2, (m_size - m_symbolSize) / 2, glyph);
}
