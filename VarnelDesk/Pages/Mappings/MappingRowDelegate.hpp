#pragma once

#include <QAbstractItemDelegate>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QSize>
#include <QStringList>
#include <QUuid>

class QAbstractItemView;
struct MappingListItem;

// Draws one row of the mapping list: the icon (flat layout only), the title on up to two lines, the address on one,
// and the warning status; and gives the rows on screen their copy control and switch (MappingRowControls) as
// persistent editors, which it keeps in step with their row. Nothing is laid out for rows off screen.
class MappingRowDelegate final : public QAbstractItemDelegate {
    Q_OBJECT

public:
    explicit MappingRowDelegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    static QFont titleFont();
    static QFont addressFont();
    static QFont warningFont();
    // The title as a row of `width` shows it: one line when it fits, else two, the second ending in "…" when even two
    // lines cannot hold it.
    static QStringList titleLines(const QString& title, int width);
    // The address on one line, shortened with "…" when it is wider: at its start where the part from `distinctFrom`
    // on (where it starts to differ from the other rows', MappingListItem) then fits, else in the middle of that part,
    // or in the middle of the whole address when nothing is shared.
    static QString addressLine(const QString& address, int width, qsizetype distinctFrom = 0);
    // The height of a row whose texts are `textWidth` wide.
    int rowHeight(const MappingListItem& item, int textWidth) const;
    // The width the texts of a row `rowWidth` wide get.
    int textWidth(const MappingListItem& item, int rowWidth) const;
    // Where a row's copy control and switch stand, in the coordinates of the row's rectangle `row`.
    QRect copyRect(const QRect& row) const;
    QRect switchRect(const QRect& row) const;

signals:
    void copyRequested(const QUuid& id);
    void enableRequested(const QUuid& id, bool on);

private:
    QRect controlsRect(const QRect& row) const;

    QAbstractItemView* m_view;
    QSize m_controls;
    QRect m_copyArea;
    QRect m_switchArea;
    QFontMetrics m_titleMetrics;
    int m_addressHeight;
    int m_warningHeight;
    mutable QHash<QString, int> m_titleWidths;
};
