#include "Pages/Builder/State/MenuBrowserState.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

namespace {

using Choice = MenuAutomation::Choice;
using Row = MenuBrowserState::Row;

QStringList titles(const QList<Row>& rows) {
    QStringList result;
    for (const auto& row : rows)
        result.append((row.kind == Row::Kind::branch ? QStringLiteral("> ") : QString()) + row.title);
    return result;
}

const QList<Choice> fileAndEdit{Choice{{"File", "Save"}, true, QStringLiteral("⌘S")},
                                Choice{{"File", "Save As…"}, false, std::nullopt},
                                Choice{{"Edit", "Copy"}, true, std::nullopt}};

TEST(MenuTree, GroupsPathsUnderTheirMenusInFirstOrder) {
    const auto tree = MenuPathNode::tree({{"File", "Save"}, {"File", "Save As…"}, {}, {"Edit", "Copy"}});
    ASSERT_EQ(tree.size(), 2);
    EXPECT_EQ(tree[0].path, QStringList{"File"});
    EXPECT_EQ(tree[0].children.size(), 2);
    EXPECT_FALSE(tree[0].selectable);
    EXPECT_EQ(tree[1].children[0].path, (QStringList{"Edit", "Copy"}));
    EXPECT_TRUE(tree[1].children[0].selectable);
}

TEST(MenuTree, ANodeCanBeBothAnItemAndASubmenu) {
    const auto tree = MenuPathNode::tree({{"View"}, {"View", "Zoom"}});
    ASSERT_EQ(tree.size(), 1);
    EXPECT_TRUE(tree[0].selectable);
    EXPECT_EQ(tree[0].children.size(), 1);
    MenuBrowserState state({Choice{{"View"}, true, std::nullopt}, Choice{{"View", "Zoom"}, true, std::nullopt}});
    state.toggle({"View"});
    EXPECT_EQ(titles(state.rows({})), (QStringList{"> View", "View", "Zoom"}));
}

TEST(MenuBrowser, TreeStartsCollapsedAndOpensWhereToggled) {
    MenuBrowserState state(fileAndEdit);
    EXPECT_EQ(titles(state.rows({})), (QStringList{"> File", "> Edit"}));
    state.toggle({"File"});
    const auto rows = state.rows({"File", "Save"});
    EXPECT_EQ(titles(rows), (QStringList{"> File", "Save", "Save As…", "> Edit"}));
    EXPECT_TRUE(rows[0].expanded);
    EXPECT_TRUE(rows[1].chosen);
    EXPECT_EQ(rows[1].choice->keyboardEquivalent, QStringLiteral("⌘S"));
    EXPECT_FALSE(rows[2].enabled()) << "a disabled item is listed but cannot be chosen";
    state.toggle({"File"});
    EXPECT_EQ(titles(state.rows({})), (QStringList{"> File", "> Edit"}));
}

// A choice made earlier (a stored action opened again) shows in its open menu; closing that menu still closes it.
TEST(MenuBrowser, RevealingAChoiceOpensOnlyTheMenusAboveIt) {
    MenuBrowserState state({Choice{{"View", "Zoom", "In"}, true, std::nullopt}, fileAndEdit[0]});
    state.reveal({"View", "Zoom", "In"});
    const auto rows = state.rows({"View", "Zoom", "In"});
    EXPECT_EQ(titles(rows), (QStringList{"> View", "> Zoom", "In", "> File"}));
    EXPECT_TRUE(rows[2].chosen);
    state.toggle({"View"});
    EXPECT_EQ(titles(state.rows({"View", "Zoom", "In"})), (QStringList{"> View", "> File"}));
}

struct SearchCase {
    const char* query;
    QStringList expected;
};

class MenuSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(MenuSearch, KeepsItemsContainingEveryWord) {
    MenuBrowserState state(fileAndEdit);
    state.setQuery(QString::fromUtf8(GetParam().query));
    const auto rows = state.rows({});
    EXPECT_EQ(titles(rows), GetParam().expected);
    const bool searching = !state.query().trimmed().isEmpty();
    for (const auto& row : rows)
        EXPECT_EQ(row.showPath, searching);
    EXPECT_EQ(state.noMatches({}), GetParam().expected.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Queries, MenuSearch,
                         ::testing::Values(SearchCase{"save FILE", {"Save", "Save As…"}}, SearchCase{"e → c", {"Copy"}},
                                           SearchCase{"sàvé as", {"Save As…"}}, SearchCase{"paste", {}},
                                           SearchCase{"   ", {"> File", "> Edit"}}),
                         [](const auto& info) { return caseName(info.index, QString::fromUtf8(info.param.query)); });

TEST(MenuBrowser, SummaryShowsAnySelection) {
    EXPECT_EQ(MenuBrowserState::summary({}), QStringLiteral("Choose a menu item"));
    EXPECT_EQ(MenuBrowserState::summary({"Gone", "Away"}), QStringLiteral("Gone → Away"));
    EXPECT_EQ(MenuBrowserState::summaryAccessibleName({}), QStringLiteral("No menu item selected"));
    EXPECT_EQ(MenuBrowserState::summaryAccessibleName({"A", "B"}), QStringLiteral("Selected menu item: A → B"));
    MenuBrowserState state(fileAndEdit);
    state.toggle({"File"});
    for (const auto& row : state.rows({"Gone", "Away"}))
        EXPECT_FALSE(row.chosen);
}

} // namespace
