#pragma once

#include "ViewKit/State/ProductSection.hpp"

#include <QWidget>

#include <optional>

class QListWidget;

// The main window's sidebar: the brand tile above one row per section. The chosen row is semibold and violet on a
// rounded selection pill; with no section chosen no row is marked.
class ProductSidebar final : public QWidget {
    Q_OBJECT

public:
    explicit ProductSidebar(QWidget* parent = nullptr);

    void setSection(std::optional<ProductSection> section);
    std::optional<ProductSection> section() const;
    QListWidget* list() const { return m_list; }

signals:
    // The user chose a row.
    void sectionChosen(std::optional<ProductSection> section);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followSelection();

    QListWidget* m_list;
    bool m_updating = false;
};
