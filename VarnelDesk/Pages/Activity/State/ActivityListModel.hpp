#pragma once

#include "Pages/Activity/State/ActivityPageState.hpp"
#include "ViewKit/State/KeyedListModel.hpp"

#include <variant>

namespace ActivityList {

// A section's title row.
struct Section {
    // Which of the two sections: its key, whatever its title says in this mode.
    QUuid key;
    QString title;

    bool operator==(const Section&) const = default;
};
using Item = std::variant<Section, CueActivity, LogEntry>;

struct ItemTraits {
    static QUuid key(const Item& item);
    static bool looksAlike(const Item& a, const Item& b) { return a == b; }
};

} // namespace ActivityList

// The Activity page's event list: an "OSC Commands" section of cues, then the log section, each under its title.
// Titles are not selectable; every other item carries its record's identifier. A new cue or line is inserted and the
// oldest removed, a cue that changed reports dataChanged; the rest of the list is left alone.
class ActivityListModel final : public KeyedListModel<ActivityList::Item, ActivityList::ItemTraits> {
    Q_OBJECT

public:
    enum Role { idRole = Qt::UserRole + 1, kindRole };
    enum class Kind { section, cue, logLine };

    using Section = ActivityList::Section;
    using Item = ActivityList::Item;

    explicit ActivityListModel(QObject* parent = nullptr);

    // Shows what `state` shows of `shown`.
    void setShown(const ActivityPageState& state, const ActivityPageState::Shown& shown);

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static Kind kind(const Item& item);
    // A row as assistive technology reads it, in the order it is painted: a cue's time, name, address, duration and
    // status; a log line's level, time and text.
    static QString spokenText(const Item& item);
    // The OSC address a row's menu copies: a cue's, when it has one.
    static std::optional<QString> copyableAddress(const Item& item);
    // The row of the record with that identifier; -1 when none is listed.
    int rowOf(const QUuid& id) const { return KeyedListModel::rowOf(id); }
};
