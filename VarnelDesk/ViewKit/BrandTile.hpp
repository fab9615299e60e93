#pragma once

#include <QWidget>

// The brand artwork in a square of the given size; hidden from accessibility.
class BrandTile final : public QWidget {
    Q_OBJECT

public:
    explicit BrandTile(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
};
