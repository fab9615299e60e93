#pragma once

#include "Pages/Activity/State/ActivityPageState.hpp"

#include <QAbstractListModel>

#include <variant>
#include <vector>

// The Activity page's event list: an "OSC Commands" section of cues, then the log section, each under its title.
// Titles are not selectable; every other item carries its record's identifier.
class ActivityListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { idRole = Qt::UserRole + 1, kindRole };
    enum class Kind { section, cue, logLine };

    struct Section {
        QString title;
    };
    using Item = std::variant<Section, CueActivity, LogEntry>;

    explicit ActivityListModel(QObject* parent = nullptr);

    // Replaces every item with what `state` shows of `shown`.
    void setShown(const ActivityPageState& state, const ActivityPageState::Shown& shown);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const Item& item(int row) const { return m_items.at(std::size_t(row)); }
    static Kind kind(const Item& item);
    // The row of the record with that identifier; -1 when none is listed.
    int rowOf(const QUuid& id) const;

private:
    std::vector<Item> m_items;
};
