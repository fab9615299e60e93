// Quorvel's own main window as a screen reader such as Orca is given it: over the accessibility bus (the suite's
// private one), through Qt's bridge, the buttons a page paints are found by their names under their rows and pressed
// with their Action interface, and a row's switch toggled that way is stored and reads back as stored.

#include "atspi/OwnWindowOnBus.hpp"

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

} // namespace
