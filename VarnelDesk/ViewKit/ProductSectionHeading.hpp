#pragma once

#include <QString>
#include <QWidget>

class ProductLabel;
class SymbolView;

// A card's heading: the symbol and the title in the headline font, both in the text colour.
class ProductSectionHeading final : public QWidget {
    Q_OBJECT

public:
    ProductSectionHeading(const QString& title, const QString& icon, QWidget* parent = nullptr);
    QString title() const;

private:
    SymbolView* m_symbol;
    ProductLabel* m_title;
};
