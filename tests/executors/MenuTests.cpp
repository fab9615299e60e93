/*
 * Checks how MenuAutomation lists and presses menu items, and how VisualAutomation wraps that in
 * tasks, against a desktop made of fakes. The Menus fixture sets up one running application, and
 * each test builds the element tree it needs below the menu bar. Direct calls to pressNow and
 * readNow go through failureOf, which turns an exception into its text, so an empty string means
 * success. Time is virtual: a hook on the accessibility requests advances the fake clock, so
 * limits are reached without waiting. What was pressed or brought forward is read back from the
 * fakes.
 */
#include "Executors/MenuReader.hpp"
#include "VarnelCore/Mappings.hpp"
#include "support/CaseName.hpp"
#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The same text for no match and for several, so a test that expects it must make sure by its tree
// which of the two it has caused.
const QString ambiguousMessage =
    QStringLiteral("That menu item is missing or ambiguous. Find the menu again in Action Builder.");
// Stands for both limits of a press, the time and the number of visits, and for a reading that ran
// out of time with nothing found.
const QString timeMessage = QStringLiteral(
    "The app’s menus took too long to read. Try again when the app is ready, or use a keyboard shortcut.");
const QString notOnTheBus =
    QStringLiteral("This app is not on the accessibility bus. Restart it if it was open before the bus was turned on; "
                   "apps without toolkit accessibility never join it. Try a keyboard shortcut.");

// Returns the message of a refused operation, "cancelled" for a cancellation and an empty string
// when nothing was thrown. Other exceptions pass through and fail the test.
template <class F> QString failureOf(F&& body) {
    try {
        body();
    } catch (const InvalidSettings& error) {
        return error.message();
    } catch (const AutomationCancelled&) {
        return QStringLiteral("cancelled");
    }
    return {};
}

// One running application with a fake menu bar. Blocking menu work is called directly on the main thread here,
// so the request hook may move the fake clock.
class Menus : public ::testing::Test {
protected:
    // The order matters: pid() reads app, so the application has to exist before its menu bar can
    // be asked for.
    Menus() {
        desktop.accessibility().setEnabled(true);
        app = desktop.applications().addRunning(QStringLiteral("com.example.editor"));
        bar = desktop.accessibility().menuBar(pid());
    }

    pid_t pid() const { return app->processIdentifier(); }

    // Empty when the press went through, so comparing with QString() asserts success.
    QString pressFailure(const QStringList& path) {
        return failureOf([&] { MenuAutomation::pressNow(path, pid()); });
    }

    static QList<QStringList> paths(const MenuAutomation::Discovery& discovery) {
        QList<QStringList> result;
        for (const auto& choice : discovery.choices)
            result.append(choice.path);
        return result;
    }

    // Every request costs `cost` of virtual time.
    void chargePerRequest(std::chrono::milliseconds cost) {
        // The hook stays until it is replaced; a second call sets a new cost rather than adding to
        // the old one, and setting an empty hook makes requests free again.
        desktop.accessibility().setRequestHook([this, cost] { desktop.clock().advance(cost); });
    }

    // Declared first, so it is built before and destroyed after the references below that point
    // into it.
    FakeDesktop desktop;
    FakeApplicationRef app;
    FakeElementRef bar;
};

} // namespace

TEST_F(Menus, PressesTheItemAtTheEndOfThePath) {
    const auto file = bar->addMenu("File");
    file->addItem("Open…");
    file->addSubmenu("Open Recent")->addItem("notes.txt");
    bar->addMenu("Edit")->addItem("notes.txt");

    // Edit holds a notes.txt as well, so the whole path has to decide, not the last title.
    MenuAutomation::pressNow({"File", "Open Recent", "notes.txt"}, pid());
    // Titles compare as a reader would: a decomposed é matches a composed one.
    bar->addMenu(QStringLiteral("Caf\u00E9"))->addItem("Order");
    // Asks with e and U+0301 for a title that was stored as U+00E9.
    MenuAutomation::pressNow({QStringLiteral("Cafe\u0301"), "Order"}, pid());
    EXPECT_EQ(desktop.accessibility().pressedTitles(), QStringList({"notes.txt", "Order"}));
}

// A disabled Copy still counts, so two of them are ambiguous although only one could be pressed. A
// trailing blank or another letter case is no match, and a path that goes on below a plain item
// finds nothing.
TEST_F(Menus, RefusesMissingAndAmbiguousItems) {
    const auto edit = bar->addMenu("Edit");
    edit->addItem("Copy");
    edit->addItem("Copy")->setEnabled(false);
    edit->addItem("Paste");
    // An item without a title must neither match nor upset the search among its siblings.
    edit->addChild(std::make_shared<FakeElement>(pid(), AccessibilityRole::menuItem, std::nullopt));

    EXPECT_EQ(pressFailure({"Edit", "Copy"}), ambiguousMessage);
    EXPECT_EQ(pressFailure({"Edit", "Paste "}), ambiguousMessage);
    EXPECT_EQ(pressFailure({"Edit", "paste"}), ambiguousMessage);
    EXPECT_EQ(pressFailure({"Edit", "Paste", "More"}), ambiguousMessage);
    EXPECT_TRUE(desktop.accessibility().pressedTitles().isEmpty());
}

// Each item fails one check. A missing owner is refused just like a foreign one, while a missing
// enabled state does not prevent the press.
TEST_F(Menus, PressesOnlyItemsThatAreEnabledAndStillBelongToTheTarget) {
    const auto view = bar->addMenu("View");
    view->addItem("Zoom")->setEnabled(false);
    // monostate stands for an attribute without a value; only a definite false makes an item
    // unavailable.
    view->addItem("Unknown")->set(AccessibilityAttribute::enabled, std::monostate{});
    view->addItem("Refused")->setPressAccepted(false);
    view->addItem("Moved")->setOwner(pid() + 1);
    view->addItem("Orphan")->setOwner(std::nullopt);

    EXPECT_EQ(pressFailure({"View", "Zoom"}), "That menu item is unavailable in the app’s current state. Try opening "
                                              "the relevant document or window.");
    EXPECT_EQ(pressFailure({"View", "Refused"}), "The app did not accept this menu action. Check that the item is "
                                                 "available, or try a keyboard shortcut.");
    EXPECT_EQ(pressFailure({"View", "Moved"}), "The selected menu no longer belongs to the intended application.");
    EXPECT_EQ(pressFailure({"View", "Orphan"}), "The selected menu no longer belongs to the intended application.");
    EXPECT_EQ(pressFailure({"View", "Unknown"}), QString());
    // The refused press is not recorded by the fake either, so this list holds just the presses
    // that were accepted.
    EXPECT_EQ(desktop.accessibility().pressedTitles(), QStringList{"Unknown"});
}

TEST_F(Menus, NeedsAMenuBar) {
    // Takes the menu bar away from the application element, where both pressing and reading look
    // for it.
    desktop.accessibility().application(pid())->set(AccessibilityAttribute::menuBar, std::monostate{});
    const QString noMenuBar =
        QStringLiteral("This app did not expose a menu bar. Open one of its windows, or try a keyboard shortcut.");
    EXPECT_EQ(pressFailure({"File", "Save"}), noMenuBar);
    EXPECT_EQ(failureOf([&] { MenuAutomation::readNow(pid()); }), noMenuBar);
}

TEST_F(Menus, GivesUpAPressAfterFourSecondsOrTooManyVisits) {
    // Items whose children sit directly below them (no menu wrapper) cost a visit each: four levels of 300 are
    // more than 1,200 visits, three are not.
    auto item = bar->addMenu("Deep")->addItem("Next");
    // Each level gets 299 fillers and one item that becomes the parent of the next level, 300 in
    // all. The fourth Next below Deep lies in the third such list, at about 900 visits; Bottom
    // lies in the fourth, which takes the search past 1,200.
    for (int level = 0; level < 4; ++level) {
        for (int index = 0; index < 299; ++index)
            item->addItem(QStringLiteral("Item %1").arg(index));
        item = item->addItem(level < 3 ? "Next" : "Bottom");
    }
    MenuAutomation::pressNow({"Deep", "Next", "Next", "Next", "Next"}, pid());
    EXPECT_EQ(pressFailure({"Deep", "Next", "Next", "Next", "Next", "Bottom"}), timeMessage);

    bar->addMenu("File")->addItem("Save");
    // At one second a request, four requests use up the time, and even a path of two titles needs
    // more than that.
    chargePerRequest(1s);
    EXPECT_EQ(pressFailure({"File", "Save"}), timeMessage);
    // Neither of the two failures pressed anything: running out stops the work before the press.
    EXPECT_EQ(desktop.accessibility().pressedTitles(), QStringList{"Next"});
}

// A press keeps the elements it went through; the next press of the path reads them in one go and presses the item
// while each is still where it was, with its role and title.
TEST_F(Menus, PressesAKeptPathFromOneReadingOfItsSteps) {
    const auto file = bar->addMenu("File");
    file->addItem("Open…");
    file->addSubmenu("Export")->addItem("PDF");
    auto& accessibility = desktop.accessibility();
    MenuAutomation::pressNow({"File", "Export", "PDF"}, pid());
    // The count runs on, so the cost of the first search is noted here and subtracted below. Were
    // the three steps read one by one, the second press would cost at least five requests instead
    // of three.
    const int searched = accessibility.requestCount();
    MenuAutomation::pressNow({"File", "Export", "PDF"}, pid());
    // One reading of the steps, then the owner and the press.
    EXPECT_EQ(accessibility.requestCount() - searched, 3);
    EXPECT_EQ(accessibility.pressedTitles(), QStringList({"PDF", "PDF"}));
}

// What changes after a press, and what the next press of File ▸ Save then does.
struct KeptPathChange {
    const char* name;
    // Receives the File menu, the Edit menu and the Save item as they were at the first press; a
    // case leaves out the names of those it does not touch.
    std::function<void(FakeElementRef file, FakeElementRef edit, FakeElementRef save)> change;
    // What is pressed after the change. The press before it is the same File and Save in each
    // case.
    QStringList path;
    QString failure; // empty: pressed
};

// Menus already derives from the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class KeptPaths : public Menus, public ::testing::WithParamInterface<KeptPathChange> {};

TEST_P(KeptPaths, AreLookedForAgainOnceTheyChanged) {
    const auto file = bar->addMenu("File");
    const auto save = file->addItem("Save");
    const auto edit = bar->addMenu("Edit");
    edit->addItem("Copy");
    // This press has to succeed, since it is what leaves a path to be kept and makes the first
    // entry in pressedTitles.
    MenuAutomation::pressNow({"File", "Save"}, pid());

    GetParam().change(file, edit, save);
    EXPECT_EQ(pressFailure(GetParam().path), GetParam().failure);
    // One press came before the change, so the total is 2 when the second goes through and 1 when
    // it is refused.
    EXPECT_EQ(desktop.accessibility().pressedTitles().size(), GetParam().failure.isEmpty() ? 2 : 1);
}

// In NowAmbiguous the kept element itself is unchanged, yet a second Save beside it has to stop
// the press. Disabled and OwnedByAnotherProcess show that a kept item still passes the checks for
// state and owner. FoundWhereItIsNow makes the same move as Moved but asks for the new place,
// which an ordinary search finds.
INSTANTIATE_TEST_SUITE_P(
    Menus, KeptPaths,
    ::testing::Values(
        KeptPathChange{"Renamed",
                       [](auto, auto, auto save) { save->set(AccessibilityAttribute::title, QStringLiteral("Keep")); },
                       {"File", "Save"},
                       ambiguousMessage},
        // The same element, with its title and role, now in another menu.
        KeptPathChange{"Moved",
                       [](auto file, auto edit, auto save) {
                           // Empties File before Save goes to Edit, so the element has a single
                           // parent; being the same object, it still has its role and title.
                           file->set(AccessibilityAttribute::children, std::vector<AccessibilityElementRef>{});
                           edit->addChild(save);
                       },
                       {"File", "Save"},
                       ambiguousMessage},
        KeptPathChange{"FoundWhereItIsNow",
                       [](auto file, auto edit, auto save) {
                           file->set(AccessibilityAttribute::children, std::vector<AccessibilityElementRef>{});
                           edit->addChild(save);
                       },
                       {"Edit", "Save"},
                       QString()},
        KeptPathChange{
            "NowAmbiguous", [](auto file, auto, auto) { file->addItem("Save"); }, {"File", "Save"}, ambiguousMessage},
        KeptPathChange{"Disabled",
                       [](auto, auto, auto save) { save->setEnabled(false); },
                       {"File", "Save"},
                       QStringLiteral("That menu item is unavailable in the app’s current state. Try opening the "
                                      "relevant document or window.")},
        KeptPathChange{"OwnedByAnotherProcess",
                       [](auto, auto, auto save) { save->setOwner(save->pid() + 1); },
                       {"File", "Save"},
                       QStringLiteral("The selected menu no longer belongs to the intended application.")}),
    [](const auto& info) { return std::string(info.param.name); });

// A menu bar belongs to a window: once another window is in front, its bar is the one a press goes through.
TEST_F(Menus, AKeptMenuBarCountsOnlyWhileItsWindowIsTheMainOne) {
    // The bar is tied to a window that starts as the active one; the test later takes that state
    // away.
    const auto window = std::make_shared<FakeElement>(pid(), AccessibilityRole::window, QStringLiteral("One"));
    window->set(AccessibilityAttribute::active, true);
    bar->set(AccessibilityAttribute::window, AccessibilityElementRef(window));
    // Save in the first bar refuses to be pressed, so the success further down can only have come
    // from the second bar.
    bar->addMenu("File")->addItem("Save")->setPressAccepted(false);
    EXPECT_NE(pressFailure({"File", "Save"}), QString());

    const auto other = std::make_shared<FakeElement>(pid(), AccessibilityRole::menuBar, std::nullopt);
    other->addMenu("File")->addItem("Save");
    desktop.accessibility().application(pid())->set(AccessibilityAttribute::menuBar, AccessibilityElementRef(other));
    // The old bar still holds an intact File and Save. The state of its window and the
    // application's new menu bar are what tell it is out of date.
    window->set(AccessibilityAttribute::active, false);
    EXPECT_EQ(pressFailure({"File", "Save"}), QString());
    EXPECT_EQ(desktop.accessibility().pressedTitles(), QStringList{"Save"});
}

// The listing follows menu order and leaves out separators, submenus as such, menus with nothing
// to choose and items that cannot be pressed. Disabled items stay, marked as such, and one without
// an enabled value counts as enabled.
TEST_F(Menus, ListsPressableItemsWithTheirStateAndShortcuts) {
    const auto file = bar->addMenu("File");
    file->addItem("Save", FakeShortcut{"s", 0});
    file->addSeparator();
    file->addItem("Export")->setEnabled(false);
    file->addItem("Unknown")->set(AccessibilityAttribute::enabled, std::monostate{});
    // Offers cancel as its only action, so there is nothing to press and it is missing from the
    // expected list.
    file->addItem("Label")->setActions(std::vector{AccessibilityAction::cancel});
    const auto recent = file->addSubmenu("Open Recent");
    recent->addItem("a.txt");
    // The modifiers 13 give Ctrl and Shift without Super, as the table for keyboardEquivalent
    // works out.
    recent->addItem("Clear Menu", FakeShortcut{"c", 13});
    file->addSubmenu("Empty")->addSeparator();
    bar->addMenu("Help");

    const auto discovery = MenuAutomation::readNow(pid());
    const QList<MenuAutomation::Choice> expected{
        {{"File", "Save"}, true, QStringLiteral("Super+S")},
        {{"File", "Export"}, false, std::nullopt},
        {{"File", "Unknown"}, true, std::nullopt},
        {{"File", "Open Recent", "a.txt"}, true, std::nullopt},
        {{"File", "Open Recent", "Clear Menu"}, true, QStringLiteral("Ctrl+Shift+C")},
    };
    EXPECT_EQ(discovery.choices, expected);
    EXPECT_FALSE(discovery.incomplete);
}

// A path that fits two items would be refused as ambiguous when pressed, so neither is offered;
// keeping the first would list something that cannot be chosen.
TEST_F(Menus, DropsEveryCopyOfAPathThatOccursTwice) {
    const auto edit = bar->addMenu("Edit");
    edit->addItem("Copy");
    edit->addItem("Paste");
    edit->addItem("Copy");
    EXPECT_EQ(paths(MenuAutomation::readNow(pid())), (QList<QStringList>{{"Edit", "Paste"}}));
}

// The menus 1 to 6 make six titles, so item 7 is the seventh and is listed. 7b already takes the
// seventh place as a submenu, which makes 8 the eighth title and drops it.
TEST_F(Menus, ListsNothingDeeperThanSevenTitles) {
    auto menu = bar->addMenu("1");
    for (int depth = 2; depth <= 6; ++depth)
        menu = menu->addSubmenu(QString::number(depth));
    menu->addItem("7");
    menu->addSubmenu("7b")->addItem("8");
    EXPECT_EQ(paths(MenuAutomation::readNow(pid())), (QList<QStringList>{{"1", "2", "3", "4", "5", "6", "7"}}));
}

// The parameter is the number of items in the menu and whether the reading should then call itself
// incomplete.
class MenuLimit : public Menus, public ::testing::WithParamInterface<std::pair<int, bool>> {};

// Exactly 250 items count as incomplete although none was lost: the flag says that the limit was
// reached, not that something was left out. The last path shows that the first items are the ones
// kept, "Item 249" for 260 of them.
TEST_P(MenuLimit, KeepsAtMost250ItemsAndMarksTheLimitReached) {
    const auto [items, incomplete] = GetParam();
    const auto menu = bar->addMenu("Many");
    for (int index = 0; index < items; ++index)
        menu->addItem(QStringLiteral("Item %1").arg(index));
    const auto discovery = MenuAutomation::readNow(pid());
    EXPECT_EQ(discovery.choices.size(), std::min(items, 250));
    EXPECT_EQ(discovery.choices.back().path,
              (QStringList{"Many", QStringLiteral("Item %1").arg(std::min(items, 250) - 1)}));
    EXPECT_EQ(discovery.incomplete, incomplete);
}

INSTANTIATE_TEST_SUITE_P(Counts, MenuLimit,
                         ::testing::Values(std::pair{249, false}, std::pair{250, true}, std::pair{260, true}),
                         [](const auto& info) { return "Items" + std::to_string(info.param.first); });

// The fixed part is 1 + 16 + 16 = 33 visits, which leaves 1,167 separators before the limit of
// 1,200. One more makes 1,201 and turns the result incomplete, while the eight titled items are
// found both times because they come first in their menus.
TEST_F(Menus, CountsVisitsAsThePlatformWouldBeAskedThem) {
    // 1 + 4 menus·4 + 8 titled·2 + separators must stay within 1,200 visits.
    const auto fill = [this](int separators) {
        // Asked for again on each call, because app changes between the two and the new
        // application has a menu bar of its own.
        bar = desktop.accessibility().menuBar(app->processIdentifier());
        for (int menuIndex = 0; menuIndex < 4; ++menuIndex) {
            const auto menu = bar->addMenu(QStringLiteral("Menu %1").arg(menuIndex));
            menu->addItem("A");
            menu->addItem("B");
            // Spreads the separators evenly and gives the remainder to the first menus: 1,167
            // becomes 292, 292, 292 and 291.
            for (int index = 0; index < separators / 4 + (menuIndex < separators % 4 ? 1 : 0); ++index)
                menu->addSeparator();
        }
    };
    fill(1200 - 1 - 16 - 16);
    auto discovery = MenuAutomation::readNow(pid());
    EXPECT_EQ(discovery.choices.size(), 8);
    EXPECT_FALSE(discovery.incomplete);

    // A second application starts from an empty bar, so the separators of the first fill do not
    // count towards the second.
    app = desktop.applications().addRunning("com.example.other");
    fill(1200 - 1 - 16 - 16 + 1);
    discovery = MenuAutomation::readNow(pid());
    EXPECT_EQ(discovery.choices.size(), 8);
    EXPECT_TRUE(discovery.incomplete);
}

// Running out of time is no failure as long as something was found: the items so far are returned
// and marked incomplete. At 4 seconds a request nothing is found in time, and the reading throws.
TEST_F(Menus, KeepsWhatItFoundWhenTimeRunsOut) {
    for (int index = 0; index < 20; ++index)
        bar->addMenu(QStringLiteral("Menu %1").arg(index))->addItem("Item");
    chargePerRequest(40ms);
    const auto discovery = MenuAutomation::readNow(pid());
    EXPECT_TRUE(discovery.incomplete);
    EXPECT_GT(discovery.choices.size(), 0);
    EXPECT_LT(discovery.choices.size(), 20);

    chargePerRequest(4s);
    EXPECT_EQ(failureOf([&] { MenuAutomation::readNow(pid()); }), timeMessage);
}

// Both inputs are optional because an item may report only one of them, or neither. An empty
// expected value means that no shortcut is shown.
struct EquivalentCase {
    std::optional<QString> character;
    std::optional<qint64> modifiers;
    std::optional<QString> expected;
};

class KeyboardEquivalent : public ::testing::TestWithParam<EquivalentCase> {};

// Written as this desktop writes shortcuts, each modifier named as it is sent (Command as Super).
TEST_P(KeyboardEquivalent, IsWrittenAsThisDesktopWritesShortcuts) {
    const auto& c = GetParam();
    EXPECT_EQ(MenuAutomation::keyboardEquivalent(c.character, c.modifiers), c.expected);
}

// Modifiers are bits: 1 adds Shift, 2 Alt, 4 Ctrl, and 8 takes away Super, which is otherwise
// there. So 12 = 8 + 4 is Ctrl alone, 7 = 4 + 2 + 1 has all four, and 15 has all but Super. Values
// outside 0 to 15 are refused, as are a missing or empty character and missing modifiers. A single
// letter is put in upper case, which turns ß into SS.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyboardEquivalent,
    ::testing::Values(
        EquivalentCase{"s", 0, QStringLiteral("Super+S")}, EquivalentCase{"s", 1, QStringLiteral("Shift+Super+S")},
        EquivalentCase{"p", 2, QStringLiteral("Alt+Super+P")}, EquivalentCase{"x", 12, QStringLiteral("Ctrl+X")},
        EquivalentCase{"q", 8, QStringLiteral("Q")}, EquivalentCase{"z", 7, QStringLiteral("Ctrl+Alt+Shift+Super+Z")},
        EquivalentCase{"ß", 15, QStringLiteral("Ctrl+Alt+Shift+SS")},
        // A key's name keeps its letter case.
        EquivalentCase{"Page Down", 12, QStringLiteral("Ctrl+Page Down")}, EquivalentCase{"", 0, std::nullopt},
        EquivalentCase{std::nullopt, 0, std::nullopt}, EquivalentCase{"s", 16, std::nullopt},
        EquivalentCase{"s", -1, std::nullopt}, EquivalentCase{"s", std::nullopt, std::nullopt}),
    [](const auto& info) { return caseName(info.index, info.param.expected.value_or(QStringLiteral("refused"))); });

// With false as the second argument the application is read where it stands. One that is not
// running is refused and not launched.
TEST_F(Menus, ReadsARunningApplicationWithoutBringingItForward) {
    bar->addMenu("File")->addItem("Save");
    const auto discovery = runTask(VisualAutomation::discoverMenus("com.example.editor", false));
    EXPECT_EQ(discovery.choices.size(), 1);
    EXPECT_TRUE(desktop.applications().activationRequests().isEmpty());
    EXPECT_EQ(desktop.applications().selfActivations(), 0);

    EXPECT_EQ(failureOf([] { runTask(VisualAutomation::discoverMenus("com.example.absent", false)); }),
              "Open the app to read its menus.");
    EXPECT_TRUE(desktop.applications().launchedLocations().isEmpty());

    desktop.accessibility().setEnabled(false);
    EXPECT_EQ(failureOf([] { runTask(VisualAutomation::discoverMenus("com.example.editor", false)); }),
              "The accessibility bus is off. Turn it on in Quorvel’s Settings, restart the app, then try again.");
    // The bus is still switched off at this point, so the changed message shows that a bus that is
    // not running is reported ahead of one that is off.
    desktop.accessibility().setAvailable(false);
    EXPECT_EQ(failureOf([] { runTask(VisualAutomation::discoverMenus("com.example.editor", false)); }),
              "Menus cannot be read here: the accessibility bus (at-spi2-core) is not running.");
}

// Menus that cannot be reached are refused before anything comes forward: bringing the application to the front
// would not change that.
TEST_F(Menus, ReadingWithActivationRefusesAnUnreachableApplicationBeforeBringingItForward) {
    bar->addMenu("File")->addItem("Save");
    desktop.accessibility().setUnreachable(pid());
    try {
        runTask(VisualAutomation::discoverMenus("com.example.editor", true));
        // Records the failure but goes on, so the checks after the try block still run.
        ADD_FAILURE() << "read an application off the bus";
    } catch (const MenusUnreachable& error) {
        EXPECT_EQ(error.message(), notOnTheBus);
    }
    EXPECT_TRUE(desktop.applications().activationRequests().isEmpty());
    // Quorvel comes back only after it gave up the front, which did not happen here.
    EXPECT_EQ(desktop.applications().selfActivations(), 0);
}

// Whether the builder may offer menu items: not for a running application whose menus cannot be reached.
TEST_F(Menus, TellWhetherAnApplicationsMenusCanBeRead) {
    // The states pile up: by the end the application has no menu bar, cannot be reached and the
    // bus is off. The last answer is true again, so the switched-off bus is judged before
    // reachability.
    bar->addMenu("File")->addItem("Save");
    EXPECT_TRUE(runTask(VisualAutomation::menusReadable("com.example.editor")));
    EXPECT_TRUE(runTask(VisualAutomation::menusReadable("com.example.absent"))) << "reading will tell once it runs";
    desktop.accessibility().application(pid())->set(AccessibilityAttribute::menuBar, std::monostate{});
    EXPECT_TRUE(runTask(VisualAutomation::menusReadable("com.example.editor"))) << "a window may still bring one";
    desktop.accessibility().setUnreachable(pid());
    EXPECT_FALSE(runTask(VisualAutomation::menusReadable("com.example.editor")));
    desktop.accessibility().setEnabled(false);
    EXPECT_TRUE(runTask(VisualAutomation::menusReadable("com.example.editor"))) << "the access notice speaks then";
    EXPECT_TRUE(desktop.applications().activationRequests().isEmpty());
}

TEST_F(Menus, AMenuBarOfTitlesOnlyIsRefusedWithItsReason) {
    // Items placed directly on the bar, with no menu below them, so there are titles but nothing
    // to open.
    bar->addChild(std::make_shared<FakeElement>(pid(), AccessibilityRole::menuItem, QStringLiteral("File")));
    bar->addChild(std::make_shared<FakeElement>(pid(), AccessibilityRole::menuItem, QStringLiteral("Edit")));
    EXPECT_EQ(failureOf([&] { MenuAutomation::readNow(pid()); }),
              "This app’s menu bar shows only its top titles on the accessibility bus (GTK 4 apps do), so its items "
              "cannot be chosen. Try a keyboard shortcut.");
    // Menus holding only what cannot be chosen are another matter: nothing to list, no failure.
    bar->addMenu("View")->addSeparator();
    // A single real menu lifts the refusal, even though the two bare titles are still on the bar.
    EXPECT_TRUE(MenuAutomation::readNow(pid()).choices.isEmpty());
}

TEST_F(Menus, ComesBackToTheFrontAfterReadingUnlessTheUserMovedOn) {
    bar->addMenu("File")->addItem("Save");
    EXPECT_EQ(runTask(VisualAutomation::discoverMenus("com.example.editor", true)).choices.size(), 1);
    EXPECT_EQ(desktop.applications().activationRequests().size(), 1);
    EXPECT_EQ(desktop.applications().selfActivations(), 1);

    // Failed readings come back too.
    chargePerRequest(4s);
    // The reading fails only after the application came forward, so the way back to the front has
    // to be taken on the error path too.
    EXPECT_EQ(failureOf([] { runTask(VisualAutomation::discoverMenus("com.example.editor", true)); }), timeMessage);
    EXPECT_EQ(desktop.applications().selfActivations(), 2);

    // Nothing comes forward, so nothing comes back, for an application that shows no menu bar.
    desktop.accessibility().setRequestHook({});
    desktop.accessibility().application(pid())->set(AccessibilityAttribute::menuBar, std::monostate{});
    // Noted here so that the check below depends only on what this one reading does, not on how
    // many came before.
    const auto activations = desktop.applications().activationRequests().size();
    EXPECT_EQ(failureOf([] { runTask(VisualAutomation::discoverMenus("com.example.editor", true)); }),
              "This app did not expose a menu bar. Open one of its windows, or try a keyboard shortcut.");
    EXPECT_EQ(desktop.applications().activationRequests().size(), activations);
    EXPECT_EQ(desktop.applications().selfActivations(), 2);

    desktop.accessibility().application(pid())->set(AccessibilityAttribute::menuBar, AccessibilityElementRef(bar));
    const auto other = desktop.applications().addRunning("com.example.other");
    // Plays a user who switches to another application while the menus are read. The reading still
    // succeeds, but coming back now would take the front from that application, so the count stays
    // at 2.
    desktop.accessibility().setRequestHook([this, other] { desktop.applications().setFrontmost(other); });
    EXPECT_EQ(runTask(VisualAutomation::discoverMenus("com.example.editor", true)).choices.size(), 1);
    EXPECT_EQ(desktop.applications().selfActivations(), 2);
}

// Path and shortcut are both compared in normalized form. Equal choices must also hash alike, or a
// hash container would keep the two spellings as separate entries.
TEST(MenuChoice, ComparesAndHashesItsTextsAsAReaderWould) {
    const MenuAutomation::Choice composed{{QStringLiteral("Caf\u00E9"), "Order"}, true, QStringLiteral("\u00E9")};
    const MenuAutomation::Choice decomposed{{QStringLiteral("Cafe\u0301"), "Order"}, true, QStringLiteral("e\u0301")};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(qHash(composed), qHash(decomposed));
    // This choice and the next two differ from composed in one field each, the shortcut, the
    // enabled state and the path, so each of them has to take part in the comparison.
    EXPECT_NE(composed, (MenuAutomation::Choice{{QStringLiteral("Caf\u00E9"), "Order"}, true, std::nullopt}));
    EXPECT_NE(composed,
              (MenuAutomation::Choice{{QStringLiteral("Caf\u00E9"), "Order"}, false, QStringLiteral("\u00E9")}));
    EXPECT_NE(composed, (MenuAutomation::Choice{{QStringLiteral("Caf\u00E9")}, true, QStringLiteral("\u00E9")}));
}
