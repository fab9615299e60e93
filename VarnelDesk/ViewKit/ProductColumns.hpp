#pragma once

#include <QWidget>

// Two columns side by side (spacing 12, each at least 295 wide) when they fit, else the first above the second.
// They fit when the width reaches each column's ideal width (at least 295) plus the spacing.
class ProductColumns final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 295;
    static constexpr int spacing = 12;

    ProductColumns(QWidget* first, QWidget* second, QWidget* parent = nullptr);

    bool isSideBySide() const;
    // The narrowest width that shows the columns side by side.
    int sideBySideWidth() const;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Places the columns by hand: the widget's own width decides the arrangement, which a layout would pin.
    void arrange();

    QWidget* m_first;
    QWidget* m_second;
    bool m_sideBySide = false;
};
