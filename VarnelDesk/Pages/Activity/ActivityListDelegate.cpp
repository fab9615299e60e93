#include "Pages/Activity/ActivityListDelegate.hpp"

#include "Pages/Activity/ActivityRowPainter.hpp"
#include "Pages/Activity/State/ActivityListModel.hpp"

#include "ViewKit/FocusRing.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace {

const ActivityListModel::Item* itemAt(const QModelIndex& index) {
    const auto* model = qobject_cast<const ActivityListModel*>(index.model());
    if (!model || index.row() >= model->rowCount())
        return nullptr;
    return &model->item(index.row());
}

} // namespace

ActivityListDelegate::ActivityListDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_sectionHeight(ActivityRowPainter::sectionHeight()),
      m_logRowHeight(ActivityRowPainter::logRowHeight()), m_cueRowHeight(ActivityRowPainter::cueRowHeight(false)),
      m_namedCueRowHeight(ActivityRowPainter::cueRowHeight(true)) {}

void ActivityListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const auto* item = itemAt(index);
    if (!item)
        return;
    const QPalette& palette = option.palette;
    const bool focused = (option.state & QStyle::State_HasFocus) && FocusRing::isShown();
    if (const auto* section = std::get_if<ActivityListModel::Section>(item)) {
        ActivityRowPainter::paintSection(*painter, option.rect, section->title, palette);
        if (focused)
            FocusRing::paint(*painter, QRectF(option.rect).adjusted(4, 1, -4, -1), palette);
        return;
    }
    if (option.state & QStyle::State_Selected) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 6, 6);
        painter->fillPath(shape, ProductPalette::color(ProductPalette::selection, palette));
        painter->restore();
    }
    if (focused)
        FocusRing::paint(*painter, QRectF(option.rect).adjusted(4, 1, -4, -1), palette);
    if (const auto* cue = std::get_if<CueActivity>(item))
        ActivityRowPainter::paintCueRow(*painter, option.rect.adjusted(4, 0, -4, 0), *cue, palette);
    else
        ActivityRowPainter::paintLogRow(*painter, option.rect.adjusted(4, 0, -4, 0), std::get<LogEntry>(*item),
                                        palette);
}

QSize ActivityListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* item = itemAt(index);
    if (!item)
        return {};
    if (std::holds_alternative<ActivityListModel::Section>(*item))
        return {200, m_sectionHeight};
    if (const auto* cue = std::get_if<CueActivity>(item))
        return {200, cue->name ? m_namedCueRowHeight : m_cueRowHeight};
    return {200, m_logRowHeight};
}
