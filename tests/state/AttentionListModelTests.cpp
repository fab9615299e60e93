/*
 * Feeds AttentionListModel two row lists in turn through setRows and checks what a view would see
 * of the second call: the signals, the resulting rows and the persistent indexes. Short texts are
 * expanded into rows by one helper, so each merge case is a before list, an after list and the
 * expected counts. Two plain tests cover a script replaced behind unchanged texts and the strings
 * behind each role. The signal counters must be connected after the first setRows, or its
 * insertions would be counted as well.
 */
#include "Pages/Overview/State/AttentionListModel.hpp"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>

namespace {

using Row = OverviewState::AttentionRow;

// Rows written as "w1", "b1" or "h": the list (waiting, blocked, handoff) and the entry's number; the detail is the
// text after a colon ("w1:edited").
QList<Row> rows(const QStringList& written) {
    QList<Row> result;
    for (const QString& text : written) {
        Row row;
        const QString key = text.section(QLatin1Char(':'), 0, 0);
        row.list = key.startsWith(QLatin1Char('w'))   ? Row::List::waiting
                   : key.startsWith(QLatin1Char('b')) ? Row::List::blocked
                                                      : Row::List::handoff;
        // The number is padded to twelve digits, so "w1" and "b1" share the ID ending in
        // 000000000001 and differ by list alone; a handoff row keeps its default mappingID.
        if (row.list != Row::List::handoff)
            row.mappingID =
                QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(key.mid(1).toInt(), 12, 10, QLatin1Char('0')));
        row.title = QStringLiteral("Entry ") + key.mid(1);
        // Takes everything after the first colon, so a detail may itself hold colons; without a
        // colon the detail is empty.
        row.detail = text.section(QLatin1Char(':'), 1);
        result.append(row);
    }
    return result;
}

struct MergeCase {
    const char* name;
    QStringList before;
    QStringList after;
    int inserted; // rows, in any number of runs
    int removed;
    // Counts rowsMoved signals, not rows.
    int moved;
    // Counts dataChanged signals, whatever range each one covers.
    int changed;
};

class AttentionMerge : public ::testing::TestWithParam<MergeCase> {};

// A row is its entry within its list and looks as its texts do: every merge ends with the new rows, touches only what
// differs, and keeps each surviving entry's persistent index on that entry, which a view's hover, press and current
// row hang on. (The keyed model's own tests cover the merge in general.)
TEST_P(AttentionMerge, UpdatesMovesInsertsAndRemovesOnlyWhatDiffers) {
    const MergeCase& merge = GetParam();
    AttentionListModel model;
    // Attached before the first setRows so that it watches both merges; in Fatal mode an
    // inconsistent signal or index aborts the run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(rows(merge.before));

    // Keyed without the detail, so "w2" and "w2:edited" count as the same entry.
    std::map<QString, QPersistentModelIndex> persistent;
    for (int i = 0; i < model.rowCount(); ++i)
        persistent[merge.before[i].section(QLatin1Char(':'), 0, 0)] = model.index(i);

    // Summed by row, so one run from 2 to 4 and three single insertions both count 3.
    int inserted = 0;
    int removed = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](auto, int first, int last) { inserted += last - first + 1; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](auto, int first, int last) { removed += last - first + 1; });
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // A reset or a layout change could also end with the right rows, so both are counted to prove
    // the merge used neither.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);

    const QList<Row> after = rows(merge.after);
    model.setRows(after);

    // Fatal, because the loops below index both lists by the same position.
    ASSERT_EQ(model.rowCount(), after.size());
    for (int i = 0; i < model.rowCount(); ++i)
        EXPECT_EQ(model.row(i), after[i]) << i;
    EXPECT_EQ(inserted, merge.inserted);
    EXPECT_EQ(removed, merge.removed);
    EXPECT_EQ(moved.size(), merge.moved);
    EXPECT_EQ(changed.size(), merge.changed);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(layout.size(), 0);
    // Entries that are new in the second list have no saved index, and removed ones are not
    // visited.
    for (int i = 0; i < after.size(); ++i) {
        const QString key = merge.after[i].section(QLatin1Char(':'), 0, 0);
        if (persistent.count(key)) {
            EXPECT_EQ(persistent[key].row(), i) << key.toStdString();
        }
    }
}

// "swapped" needs two moves: w3 to the front gives w3, w1, w2, then w2 goes before w1. In
// "sameMappingInBothLists" the new row has the mapping ID of w1 yet counts as an insertion, since
// the list is part of a row's identity.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttentionMerge,
    ::testing::Values(MergeCase{"unchanged", {"w1", "w2", "b1", "h"}, {"w1", "w2", "b1", "h"}, 0, 0, 0, 0},
                      MergeCase{"oneDetailChanged", {"w1", "w2", "b1"}, {"w1", "w2:edited", "b1"}, 0, 0, 0, 1},
                      MergeCase{"swapped", {"w1", "w2", "w3"}, {"w3", "w2", "w1"}, 0, 0, 2, 0},
                      MergeCase{"sameMappingInBothLists", {"w1"}, {"w1", "b1"}, 1, 0, 0, 0},
                      MergeCase{"handoffRowGoes", {"w1", "h"}, {"w1"}, 0, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AttentionListModel, AScriptEditedBehindTheSameTextsIsKeptWithoutARedraw) {
    AttentionListModel model;
    QList<Row> shown = rows({"w1:Local approval required \u00B7 /lights"});
    shown[0].action = Row::Action::reviewScript;
    LocalAction script;
    script.setSource(QStringLiteral("echo one"));
    shown[0].script = script;
    model.setRows(shown);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Edits the same LocalAction, so the list, mapping ID, title and detail all stay equal and
    // only the script inside the row differs.
    script.setSource(QStringLiteral("echo two"));
    shown[0].script = script;
    model.setRows(shown);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(model.row(0).script->source(), QStringLiteral("echo two")) << "a review opens the script as it is now";
}

TEST(AttentionListModel, ShowsTitleDetailAndTheButtonOfEachRow) {
    AttentionListModel model;
    QList<Row> shown = rows({"w1:Local approval required \u00B7 /lights", "b2:Accessibility required", "h"});
    shown[0].action = Row::Action::reviewScript;
    shown[1].action = Row::Action::managePermissions;
    model.setRows(shown);
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("Entry 1"));
    EXPECT_EQ(model.index(0).data(AttentionListModel::detailRole).toString(),
              QStringLiteral("Local approval required \u00B7 /lights"));
    EXPECT_EQ(model.index(0).data(AttentionListModel::buttonRole).toString(), QStringLiteral("Review & Approve"));
    EXPECT_EQ(model.index(1).data(AttentionListModel::buttonRole).toString(), QStringLiteral("Manage Permissions"));
    // The handoff row was given no action above, so this is the label for the default one.
    EXPECT_EQ(model.index(2).data(AttentionListModel::buttonRole).toString(), QStringLiteral("View Mapping"));
    EXPECT_EQ(model.index(1).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Entry 2, Accessibility required"));
}

} // namespace
