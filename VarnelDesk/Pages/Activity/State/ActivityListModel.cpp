/*
 * Turns the filtered cues and log lines into one flat list of rows, with a title row ahead of each
 * part, and answers a view's questions about a row. setShown builds the whole list anew from a
 * page state and its Shown, then hands it to replaceItems; ItemTraits supplies the key that
 * identifies a row and the comparison that tells whether it changed. The reading side, data, flags
 * and spokenText, branches on which of the three variant types the row holds.
 */
#include "Pages/Activity/State/ActivityListModel.hpp"

#include "Pages/Activity/State/ActivityRowText.hpp"

namespace {

// The two sections' keys: fixed, so that a section keeps its row as records come and go.
const QUuid cueSectionKey(0x5c7e0f0a, 0x1d2b, 0x4c61, 0x9a, 0x41, 0x3e, 0x52, 0x0b, 0x6f, 0x8d, 0x01);
const QUuid logSectionKey(0x5c7e0f0a, 0x1d2b, 0x4c61, 0x9a, 0x41, 0x3e, 0x52, 0x0b, 0x6f, 0x8d, 0x02);

} // namespace

QUuid ActivityList::ItemTraits::key(const Item& item) {
    if (const auto* section = std::get_if<Section>(&item))
        return section->key;
    if (const auto* cue = std::get_if<CueActivity>(&item))
        return cue->id;
    // Section and CueActivity are ruled out by now. A further alternative in Item without its own
    // test would make this std::get throw.
    return std::get<LogEntry>(item).id;
}

ActivityListModel::ActivityListModel(QObject* parent) : KeyedListModel(parent) {}

void ActivityListModel::setShown(const ActivityPageState& state, const ActivityPageState::Shown& shown) {
    QList<Item> items;
    items.reserve(shown.cues.size() + shown.rows.size() + 2);
    // A part without a title is left out altogether: two cues and three log lines give seven rows,
    // three log lines alone give four.
    if (const auto title = state.cueSectionTitle(shown)) {
        items.append(Section{cueSectionKey, *title});
        for (const auto& cue : shown.cues)
            items.append(cue);
    }
    if (const auto title = state.logSectionTitle(shown)) {
        items.append(Section{logSectionKey, *title});
        for (const auto& entry : shown.rows)
            items.append(entry);
    }
    replaceItems(std::move(items));
}

QString ActivityListModel::spokenText(const Item& item) {
    if (const auto* section = std::get_if<Section>(&item))
        return section->title;
    QStringList parts;
    if (const auto* cue = std::get_if<CueActivity>(&item)) {
        parts.append(ActivityRowText::clockTime(cue->time));
        // A missing name or duration adds no part, so it leaves no doubled comma: a cue with
        // neither reads as time, address, status.
        if (cue->name)
            parts.append(*cue->name);
        parts.append(cue->address);
        if (cue->duration)
            parts.append(ActivityRowText::duration(*cue->duration));
        parts.append(rawValue(cue->status));
    } else {
        const auto& line = std::get<LogEntry>(item);
        parts = {rawValue(ActivitySeverities::classify(line.text)), ActivityRowText::shortTime(line.time), line.text};
    }
    return parts.join(QStringLiteral(", "));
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
        // A title row has a key too, but this role stays empty for it, so a reader of idRole gets
        // record identifiers and nothing else.
        if (std::holds_alternative<Section>(entry))
            return {};
        return ActivityList::ItemTraits::key(entry);
    case Qt::DisplayRole:
        if (const auto* section = std::get_if<Section>(&entry))
            return section->title;
        // The name stands in for the address here; spokenText gives both.
        if (const auto* cue = std::get_if<CueActivity>(&entry))
            return cue->name.value_or(cue->address) + QStringLiteral(", ") + rawValue(cue->status);
        return std::get<LogEntry>(entry).text;
    case Qt::AccessibleTextRole:
        return spokenText(entry);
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

std::optional<QString> ActivityListModel::copyableAddress(const Item& item) {
    const auto* cue = std::get_if<CueActivity>(&item);
    if (!cue || cue->address.isEmpty())
        return std::nullopt;
    return cue->address;
}
