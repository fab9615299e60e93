// Quorvel's own main window as a screen reader such as Orca is given it: over the accessibility bus (the suite's
// private one), through Qt's bridge, the buttons a page paints are found by their names under their rows and pressed
// with their Action interface, and a row's switch toggled that way is stored and reads back as stored.

#include "atspi/OwnWindowOnBus.hpp"

#include "Shell/ProductSidebar.hpp"

#include <QDialog>

#include <optional>

namespace {

// Presses nothing: the window need not take the keyboard.
class OwnTree : public OwnWindowOnBus {
protected:
    void SetUp() override {
        takesKeyboard = false;
        OwnWindowOnBus::SetUp();
    }
};

TEST_F(OwnTree, ThePaintedAttentionButtonIsFoundUnderItsRowAndPressed) {
    show(ProductSection::overview);
    const auto review =
        client->find(application, QStringLiteral("push button"), QStringLiteral("Review & Approve Lights"));
    ASSERT_TRUE(review) << "not in the tree over the bus";
    EXPECT_TRUE(client->doFirstAction(*review));
    auto* sheet = window->findChild<QDialog*>(QStringLiteral("scriptReviewSheet"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return sheet = window->findChild<QDialog*>(QStringLiteral("scriptReviewSheet")),
                   sheet && sheet->isVisible();
        },
        5000));
    sheet->reject();
}

TEST_F(OwnTree, AMappingSwitchToggledOverTheBusIsStoredAndReadsBackAsStored) {
    showFlatMappings();
    const auto stop = client->find(application, QStringLiteral("check box"), QStringLiteral("Enable Stop"));
    ASSERT_TRUE(stop);
    EXPECT_TRUE(client->isChecked(*stop));
    EXPECT_TRUE(client->doFirstAction(*stop));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stored().mappings.at(0).enabled(); }, 5000));
    // The row shows the stored state at the page's next refresh, a turn of the event loop after the save.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client->isChecked(*stop); }, 5000));
}

// A reader chooses a page through a sidebar row's action or through the list's selection, as a click does.
struct SidebarRoute {
    const char* name;
    bool (*choose)(BusClient& client, const Node& list, const Node& row, int index);
};

void PrintTo(const SidebarRoute& route, std::ostream* out) {
    *out << route.name;
}

class SidebarRoutes : public OwnTree, public ::testing::WithParamInterface<SidebarRoute> {};

TEST_P(SidebarRoutes, SwitchThePageAndKeepOneRowChosen) {
    show(ProductSection::overview);
    const auto list = client->find(application, QStringLiteral("list"), QStringLiteral("Sections"));
    ASSERT_TRUE(list);
    for (const ProductSection section : {ProductSection::activity, ProductSection::overview}) {
        const auto row = client->find(*list, QStringLiteral("list item"), title(section));
        ASSERT_TRUE(row) << title(section).toStdString();
        EXPECT_TRUE(GetParam().choose(*client, *list, *row, int(section)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->content()->section() == section; }, 5000))
            << title(section).toStdString();
        EXPECT_EQ(window->content()->sidebar()->section(), section);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sidebar, SidebarRoutes,
    ::testing::Values(SidebarRoute{"RowAction", [](BusClient& client, const Node&, const Node& row,
                                                   int) { return client.doFirstAction(row); }},
                      SidebarRoute{"ListSelection",
                                   [](BusClient& client, const Node& list, const Node&, int index) {
                                       const auto reply = client.call(list, QStringLiteral("org.a11y.atspi.Table"),
                                                                      QStringLiteral("AddRowSelection"), {index});
                                       return !reply.arguments().isEmpty() && reply.arguments().constFirst().toBool();
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnTree, TogglingTheChosenSidebarRowOverTheBusKeepsIt) {
    show(ProductSection::activity);
    const auto list = client->find(application, QStringLiteral("list"), QStringLiteral("Sections"));
    ASSERT_TRUE(list);
    const auto row = client->find(*list, QStringLiteral("list item"), QStringLiteral("Activity"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(client->doFirstAction(*row));
    EXPECT_TRUE(QTest::qWaitFor([&] { return client->hasState(*row, AtSpiState::selected); }, 5000));
    EXPECT_EQ(window->content()->section(), ProductSection::activity);
    EXPECT_EQ(window->content()->sidebar()->section(), ProductSection::activity);
}

} // namespace
