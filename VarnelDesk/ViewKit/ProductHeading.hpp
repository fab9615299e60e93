#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class ProductLabel;
class SymbolTile;

// A page's heading: an optional symbol tile, the title large and semibold, and the subtitle in the secondary colour
// below it when there is one.
class ProductHeading final : public QWidget {
    Q_OBJECT

public:
    ProductHeading(const QString& title, const QString& subtitle, std::optional<QString> icon = std::nullopt,
                   QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QString title() const;
    QString subtitle() const;

private:
    ProductLabel* m_title;
    ProductLabel* m_subtitle;
};

// A symbol centred on a violet-washed rounded square, hidden from accessibility.
class SymbolTile final : public QWidget {
    Q_OBJECT

public:
    SymbolTile(const QString& symbol, int size, int symbolSize, int radius, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_size;
    int m_symbolSize;
    int m_radius;
};
