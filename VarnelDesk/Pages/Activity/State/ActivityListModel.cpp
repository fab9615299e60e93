#include "Pages/Activity/State/ActivityListModel.hpp"

ActivityListModel::ActivityListModel(QObject* parent) : QAbstractListModel(parent) {}

void ActivityListModel::setShown(const ActivityPageState& state, const ActivityPageState::Shown& shown) {
    beginResetModel();
    m_items.clear();
    m_items.reserve(std::size_t(shown.cues.size() + shown.rows.size() + 2));
    if (const auto title = state.cueSectionTitle(shown)) {
        m_items.emplace_back(Section{*title});
        for (const auto& cue : shown.cues)
            m_items.emplace_back(cue);
    }
    if (const auto title = state.logSectionTitle(shown)) {
        m_items.emplace_back(Section{*title});
        for (const auto& entry : shown.rows)
            m_items.emplace_back(entry);
    }
    endResetModel();
}

int ActivityListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

ActivityListModel::Kind ActivityListModel::kind(const Item& item) {
    if (std::holds_alternative<Section>(item))
        return Kind::section;
    return std::holds_alternative<CueActivity>(item) ? Kind::cue : Kind::logLine;
}

QVariant ActivityListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Item& entry = item(index.row());
    switch (role) {
    case kindRole:
        return int(kind(entry));
    case idRole:
        if (const auto* cue = std::get_if<CueActivity>(&entry))
            return cue->id;
        if (const auto* line = std::get_if<LogEntry>(&entry))
            return line->id;
        return {};
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (const auto* section = std::get_if<Section>(&entry))
            return section->title;
        if (const auto* cue = std::get_if<CueActivity>(&entry))
            return cue->name.value_or(cue->address) + QStringLiteral(", ") + rawValue(cue->status);
        return std::get<LogEntry>(entry).text;
    default:
        return {};
    }
}

Qt::ItemFlags ActivityListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (kind(item(index.row())) == Kind::section)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int ActivityListModel::rowOf(const QUuid& id) const {
    for (std::size_t row = 0; row < m_items.size(); ++row) {
        const Item& entry = m_items[row];
        const auto* cue = std::get_if<CueActivity>(&entry);
        const auto* line = std::get_if<LogEntry>(&entry);
        if ((cue && cue->id == id) || (line && line->id == id))
            return int(row);
    }
    return -1;
}
