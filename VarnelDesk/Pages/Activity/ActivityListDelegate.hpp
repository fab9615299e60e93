#pragma once

#include <QStyledItemDelegate>

// Paints the event list's section titles, cue rows and log rows; the selected row on the selection colour.
class ActivityListDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ActivityListDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The list measures every row at each layout, which a new cue asks for: the few heights are measured once.
    int m_sectionHeight;
    int m_logRowHeight;
    int m_cueRowHeight;
    int m_namedCueRowHeight;
};
