#pragma once

#include "Engine/MappingRow.hpp"
#include "ViewKit/State/KeyedListModel.hpp"

#include <QString>

#include <optional>

class MappingsPageState;

// One row of the mapping list as it is shown.
struct MappingListItem {
    MappingRow row;
    QString title;
    QString address;
    // The row's status ("Enabled", "Disabled", "Approval required", ...).
    QString status;
    // The status under the address when it is a warning ("Approval required", a permission text, ...), else empty.
    QString warning;
    // The icon, shown in the flat layout only: the installed application's, else the row kind's symbol.
    bool showsIcon = false;
    std::optional<QString> location;
    QString symbol;
    // The switch shows what the user asked for.
    bool enabled = false;
    // The address was copied a moment ago.
    bool copied = false;
    // Where the address starts to tell this row from the other rows shown: the start of the path segment that holds
    // its first character no other row's address shares from the start; 0 when that is the first segment.
    qsizetype distinctFrom = 0;

    static MappingListItem of(const MappingRow& row, const MappingsPageState& state);
    // The same look in the list; the entries behind may still differ.
    bool looksLike(const MappingListItem& other) const;
};

struct MappingListItemTraits {
    static QUuid key(const MappingListItem& item) { return item.row.id(); }
    static bool looksAlike(const MappingListItem& a, const MappingListItem& b) { return a.looksLike(b); }
};

// The mapping list's rows: the rows of the open card (or every row) that pass the search, in row order. A refresh
// after any change of the page's state reports only the rows it touches.
class MappingListModel final : public KeyedListModel<MappingListItem, MappingListItemTraits> {
    Q_OBJECT

public:
    enum Role {
        idRole = Qt::UserRole + 1,
        addressRole,
        warningRole,
        enabledRole,
        copiedRole,
    };

    explicit MappingListModel(const MappingsPageState& state, QObject* parent = nullptr);

    // Shows the state's filtered rows as they are now.
    void refresh();
    // The row of the mapping with that identifier; -1 when it is not listed.
    int rowOf(const QUuid& id) const { return KeyedListModel::rowOf(id); }

    QVariant data(const QModelIndex& index, int role) const override;

private:
    const MappingsPageState& m_state;
};
