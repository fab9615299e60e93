#include "ViewKit/State/KeyedListModel.hpp"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {

// An item is a key letter and a look; "b2" is item b looking like 2.
struct LetterTraits {
    static QChar key(const QString& item) { return item.at(0); }
    static bool looksAlike(const QString& a, const QString& b) { return a == b; }
};

class LetterModel final : public KeyedListModel<QString, LetterTraits> {
public:
    void set(const QStringList& items) { replaceItems(items); }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(item(index.row())) : QVariant();
    }
};

// What a view hears from the model, in order: "-1..2" rows removed, "+0..0" inserted, "~3..4" changed, "2>0" row 2
// moved to 0, "reset".
QStringList signalsOf(const QStringList& before, const QStringList& after, LetterModel& model) {
    model.set(before);
    QStringList heard;
    const auto range = [](const char* sign, int first, int last) {
        return QString::fromLatin1(sign) + QString::number(first) + QStringLiteral("..") + QString::number(last);
    };
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { heard.append(range("-", first, last)); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { heard.append(range("+", first, last)); });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& first, const QModelIndex& last) {
        heard.append(range("~", first.row(), last.row()));
    });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                     [&](const QModelIndex&, int first, int, const QModelIndex&, int destination) {
                         heard.append(QString::number(first) + QLatin1Char('>') + QString::number(destination));
                     });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { heard.append(QStringLiteral("reset")); });
    model.set(after);
    return heard;
}

struct UpdateCase {
    const char* name;
    QStringList before;
    QStringList after;
    QStringList heard;
};

class KeyedListUpdate : public ::testing::TestWithParam<UpdateCase> {};

} // namespace

TEST_P(KeyedListUpdate, TellsTheViewOnlyWhatChanged) {
    LetterModel model;
    // Every signal stays within the rows the model holds, and persistent indexes follow their rows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(signalsOf(GetParam().before, GetParam().after, model), GetParam().heard);
    QStringList held;
    for (int row = 0; row < model.rowCount(); ++row)
        held.append(model.item(row));
    EXPECT_EQ(held, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    ViewKit, KeyedListUpdate,
    ::testing::Values(
        UpdateCase{"unchanged", {"a1", "b1", "c1"}, {"a1", "b1", "c1"}, {}},
        // The cue list: the newest arrives on top, the oldest leaves at the cap.
        UpdateCase{"newOnTopOldestGone", {"a1", "b1", "c1"}, {"n1", "a1", "b1"}, {"-2..2", "+0..0"}},
        UpdateCase{"oneChanged", {"a1", "b1", "c1"}, {"a1", "b2", "c1"}, {"~1..1"}},
        UpdateCase{"runsOfChanges", {"a1", "b1", "c1", "d1", "e1"}, {"a2", "b2", "c1", "d2", "e1"}, {"~0..1", "~3..3"}},
        // A search narrowing the list, then widening it again.
        UpdateCase{"narrowed", {"a1", "b1", "c1", "d1", "e1"}, {"b1", "d1"}, {"-4..4", "-2..2", "-0..0"}},
        UpdateCase{"widened", {"b1", "d1"}, {"a1", "b1", "c1", "d1", "e1"}, {"+0..0", "+2..2", "+4..4"}},
        UpdateCase{"insertedBesideAChange", {"a1", "c1"}, {"a1", "b1", "c2"}, {"+1..1", "~2..2"}},
        UpdateCase{"emptied", {"a1", "b1"}, {}, {"-0..1"}}, UpdateCase{"filled", {}, {"a1", "b1"}, {"+0..1"}},
        // Kept rows in another order are moved, the rest told as usual.
        UpdateCase{"reordered", {"a1", "b1", "c1"}, {"c1", "a1", "b1"}, {"2>0"}},
        UpdateCase{"reversed", {"a1", "b1", "c1"}, {"c1", "b1", "a1"}, {"2>0", "2>1"}},
        UpdateCase{"insertedAndMoved", {"a1", "b1"}, {"b1", "n1", "a1"}, {"1>0", "+1..1"}},
        UpdateCase{"reorderedAmidChanges",
                   {"a1", "b1", "c1", "d1"},
                   {"n1", "c2", "a1"},
                   {"-3..3", "-1..1", "1>0", "+0..0", "~1..1"}},
        // A key that repeats (two kinds of entry sharing an identifier in a hand-edited document) names no one row:
        // the list is replaced whole, coming and going, and holds exactly what it was given.
        UpdateCase{"keyRepeatedAfter", {"a1", "b1"}, {"a1", "a2", "b1"}, {"reset"}},
        UpdateCase{"keyRepeatedBefore", {"a1", "a2", "b1"}, {"b1", "a1"}, {"reset"}}),
    [](const auto& info) { return std::string(info.param.name); });
