/*
 * Checks that searching and refreshing the flat mapping list do no more work than a change calls
 * for. The two fixture tests share a document of five rows, three standard mappings and two
 * scripts of about 16,000 bytes, which start() must load before state or model is used. One
 * compares the buffers of the folded search text across queries and a save. The other changes the
 * state, calls refresh() and reads running signal counts. A parameterised test then checks the
 * offset at which each shown address starts to differ from the rest.
 */
#include "state/MappingsStateFixture.hpp"

#include "Pages/Mappings/State/MappingListModel.hpp"

#include <QSignalSpy>

using namespace MappingsFixture;

namespace {

// A script of `bytes` UTF-8 bytes, accented so that folding it is real work.
LocalAction longScript(const QString& name, const QString& address, qsizetype bytes) {
    LocalAction action = script(name, address);
    QString source = QStringLiteral("# Caf\u00E9 lights\n");
    // Sizes are in UTF-8 bytes because the accented letter takes two. A line adds 41 bytes and the
    // loop stops within 40 of the target, so 16000 gives a text of 15960 to 16000 bytes, never
    // more.
    while (source.toUtf8().size() + 40 < bytes)
        source += QStringLiteral("printf 'house at 40 %%' | nc lights 7000\n");
    action.setSource(source);
    return action;
}

VarnelSettings listDocument() {
    VarnelSettings settings = emptySettings();
    settings.mappings = {standard(QStringLiteral("/keynote/stop"), Action::keynoteStop, QStringLiteral("Stop")),
                         standard(QStringLiteral("/keynote/next"), Action::keynoteNext, QStringLiteral("Next")),
                         standard(QStringLiteral("/spotify/pause"), Action::spotifyPause, QStringLiteral("Pause"))};
    settings.setLocalActions({longScript(QStringLiteral("House"), QStringLiteral("/house"), 16000),
                              longScript(QStringLiteral("Stage"), QStringLiteral("/stage"), 16000)});
    return settings;
}

// The identity of the folded text each row holds now.
QList<const QChar*> searchForms(const MappingsPageState& state) {
    // Rows are compared by buffer, not by content: constData() does not detach a shared QString,
    // so a form that was kept gives the same pointer, while a rebuilt one would pass a comparison
    // of text.
    QList<const QChar*> forms;
    for (const auto& row : state.allRows())
        forms.append(row.searchForm().constData());
    return forms;
}

} // namespace

TEST_F(MappingsStateTest, ASearchFoldsEachRowOnceNotOnEveryKeystroke) {
    start(listDocument());
    state->chooseLayout(false);
    state->setQuery(QStringLiteral("ca"));
    ASSERT_EQ(titles(state->filtered()), (QStringList{"House", "Stage"})); // "café" in both scripts
    // Taken after a first search, so that forms built on demand exist before the comparison
    // starts.
    const auto folded = searchForms(*state);

    for (const QString& query : {QStringLiteral("caf"), QStringLiteral("cafe"), QStringLiteral("cafe stage")}) {
        state->setQuery(query);
        state->filtered();
        state->cards();
    }
    EXPECT_EQ(titles(state->filtered()), QStringList{"Stage"});
    EXPECT_EQ(searchForms(*state), folded);

    // A save keeps the forms of the entries it leaves unchanged; only the script that changed is folded again.
    LocalAction edited = model->settings().localActions().at(1);
    edited.setSource(QStringLiteral("echo curtain"));
    VarnelSettings copy = model->settings();
    copy.setLocalActions({copy.localActions().at(0), edited});
    model->save(copy, false);
    const auto after = searchForms(*state);
    // Rows 0 to 2 are the standard mappings and row 3 is House, whose script was passed on
    // unchanged; row 4 is Stage.
    EXPECT_EQ(after.mid(0, 4), folded.mid(0, 4));
    EXPECT_NE(after.at(4), folded.at(4));
    state->setQuery(QStringLiteral("curtain"));
    EXPECT_EQ(titles(state->filtered()), QStringList{"Stage"});
}

TEST_F(MappingsStateTest, TheListModelReportsOnlyTheRowsAChangeTouches) {
    start(listDocument());
    state->chooseLayout(false);
    state->resolveTargets();
    MappingListModel list(*state);
    list.refresh();
    ASSERT_EQ(list.rowCount(), 5);

    // The spies are attached after the first refresh, so filling the list is not counted. Their
    // counts run on through the whole test.
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);

    // Switching one mapping off changes its row's switch, and nothing else.
    state->changeEnabled(false, rowTitled(QStringLiteral("Next")));
    list.refresh();
    ASSERT_EQ(changed.count(), 1);
    // dataChanged carries the first and last changed index, so row 1 in both means a range of one
    // row.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 1);
    EXPECT_FALSE(list.data(list.index(1), MappingListModel::enabledRole).toBool());
    // The model's row is the new one, for the actions taken from it.
    EXPECT_FALSE(list.item(1).row.requestedEnabled());

    // Copying an address marks its row alone.
    state->copy(rowTitled(QStringLiteral("Pause")));
    list.refresh();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 2);

    // A search removes the rows it hides and brings them back where they were.
    state->setQuery(QStringLiteral("keynote"));
    list.refresh();
    EXPECT_EQ(list.rowCount(), 2);
    state->setQuery(QString());
    list.refresh();
    EXPECT_EQ(list.rowCount(), 5);
    EXPECT_EQ(list.item(4).title, "Stage");
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1); // Pause and both scripts, one run
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 2);
}

namespace {

// Addresses shown together, each with where it starts to differ from the others.
struct SharedStarts {
    const char* name;
    std::vector<std::pair<const char*, qsizetype>> rows;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages, so
// it has to stay in the namespace of SharedStarts.
void PrintTo(const SharedStarts& starts, std::ostream* out) {
    *out << starts.name;
}

class AddressStarts : public MappingsStateTest, public ::testing::WithParamInterface<SharedStarts> {};

TEST_P(AddressStarts, MarkTheSegmentWhereEachAddressStartsToDifferFromTheOthersShown) {
    VarnelSettings settings = emptySettings();
    for (const auto& [address, from] : GetParam().rows)
        settings.mappings.append(
            standard(QString::fromUtf8(address), Action::keynoteNext, QString::fromUtf8(address).mid(1)));
    start(settings);
    state->chooseLayout(false);
    MappingListModel list(*state);
    list.refresh();
    ASSERT_EQ(list.rowCount(), qsizetype(GetParam().rows.size()));
    for (const auto& [address, from] : GetParam().rows) {
        // Looked up by address, so the expectations do not depend on row order.
        const auto shown = std::find_if(list.items().cbegin(), list.items().cend(),
                                        [&](const MappingListItem& item) { return item.address == address; });
        ASSERT_NE(shown, list.items().cend()) << address;
        EXPECT_EQ(shown->distinctFrom, from) << address;
    }
}

// Offsets fall on the slash that opens a segment, not on the first differing letter: the two cue
// addresses agree up to "cue-1", yet the mark is 11, the length of "/show/act-1". "/showA" and
// "/showB" share letters but no whole segment, which gives 0.
INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressStarts,
    ::testing::Values(SharedStarts{"SharedFolderAndLetters",
                                   {{"/show/act-1/cue-12-walk-in", 11},
                                    {"/show/act-1/cue-13-walk-in", 11},
                                    {"/lights/on", 0}}},
                      SharedStarts{"OneAddressStartsAnother", {{"/show/a", 5}, {"/show/a/b", 7}}},
                      SharedStarts{"DifferentInTheFirstSegment", {{"/showA/x", 0}, {"/showB/x", 0}}},
                      SharedStarts{"NothingShared", {{"/stop", 0}, {"/go", 0}}},
                      SharedStarts{"Alone", {{"/show/act-1/cue-12", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
