// What a screen reader hears when a key changes something in Quorvel's main window: the events the key produces on
// the accessibility bus, walked as Orca walks them (which object, its role and name, what came with the event).

#include "atspi/OwnWindowOnBus.hpp"

#include "Pages/Mappings/ProductMappings.hpp"
#include "Pages/Overview/State/StartupNotice.hpp"
#include "Shell/AboutVarnel.hpp"
#include "Shell/WindowRegistry.hpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

class SpokenChanges : public OwnWindowOnBus {
protected:
    void SetUp() override {
        // Keys go to the widgets themselves: the window is made Qt's active one, whether or not the X server (with no
        // window manager) gives it the input focus.
        takesKeyboard = false;
        OwnWindowOnBus::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 5000));
        log = std::make_unique<EventLog>(*client);
    }

    // Moves the focus to `widget` as Tab does, once every event before it has arrived, and waits for the focus event.
    std::optional<EventLog::Event> focus(QWidget* widget) {
        settle();
        widget->setFocus(Qt::TabFocusReason);
        return log->waitForFocus();
    }
    // Lets the events already sent arrive, then forgets them: what follows is what the next key produces.
    void settle() {
        drainMainThread();
        QTest::qWait(0);
        // A round trip to the application orders every signal it sent before the answer ahead of it.
        client->role(application);
        log->clear();
    }

    // What was said of each event since the last clear, as "type detail role 'name' [text]", for a failure's message.
    std::string transcript() {
        std::string said;
        for (const auto& event : log->events()) {
            if (event.type == QLatin1String("object:state-changed:showing") &&
                client->role(event.source) != QLatin1String("notification"))
                continue;
            said += event.type.toStdString() + " " + std::to_string(event.detail1) + " " +
                    client->role(event.source).toStdString() + " '" + client->name(event.source).toStdString() + "'" +
                    (event.text ? " [" + event.text->toStdString() + "]" : std::string(" [object]")) + "\n";
        }
        return said;
    }
    // The name a reader is given with the latest name change of `node`, waiting for one.
    std::optional<QString> newNameOf(const Node& node) {
        std::optional<QString> said;
        const bool came = QTest::qWaitFor(
            [&] {
                for (const auto& event : log->events()) {
                    if (event.type == QLatin1String("object:property-change:accessible-name") && event.source == node)
                        said = event.text.value_or(QStringLiteral("<an object, not a name>"));
                }
                return said.has_value();
            },
            5000);
        return came ? said : std::nullopt;
    }

    // The notifications said since the last settle, in order.
    QStringList notifications() {
        QStringList said;
        for (const auto& event : log->events()) {
            if (event.type == QLatin1String("object:state-changed:showing") && event.detail1 == 1 &&
                client->role(event.source) == QLatin1String("notification"))
                said.append(client->name(event.source));
        }
        return said;
    }
    // Waits until `message` has been said as a notification.
    bool said(const QString& message) {
        return QTest::qWaitFor([&] { return notifications().contains(message); }, 5000);
    }

    QAbstractItemView* focusedMappingRow(const QString& title) {
        showFlatMappings();
        auto* list = window->findChild<QAbstractItemView*>(QStringLiteral("mappingList"));
        const auto rows = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, title);
        if (rows.isEmpty())
            return nullptr;
        focus(list);
        list->setCurrentIndex(rows.first());
        settle();
        return list;
    }

    std::unique_ptr<EventLog> log;
};

TEST_F(SpokenChanges, TheReceiverButtonSaysItsNewTitleWithTheChangeOfName) {
    show(ProductSection::overview);
    auto* toggle = window->findChild<QPushButton*>(QStringLiteral("receiverToggle"));
    const auto focused = focus(toggle);
    ASSERT_TRUE(focused) << transcript();
    ASSERT_EQ(client->name(focused->source).toStdString(), "Start Receiver");
    for (const QString& title : {QStringLiteral("Stop Receiver"), QStringLiteral("Start Receiver")}) {
        settle();
        QTest::keyClick(toggle, Qt::Key_Space);
        EXPECT_EQ(newNameOf(focused->source), title) << transcript();
    }
}

// Entering a list, a reader is told of its current row, not only of the list and how many rows it has.
struct ListEntry {
    const char* list;
    ProductSection section;
    const char* row;
    // A section title is a heading, which a reader's heading keys find.
    const char* role = "list item";
};

void PrintTo(const ListEntry& entry, std::ostream* out) {
    *out << entry.list;
}

class ListEntries : public SpokenChanges, public ::testing::WithParamInterface<ListEntry> {};

TEST_P(ListEntries, FocusEnteringAListNamesItsCurrentRow) {
    const ListEntry entry = GetParam();
    show(entry.section);
    if (entry.section == ProductSection::mappings)
        showFlatMappings();
    if (entry.section == ProductSection::activity) {
        model->record(QStringLiteral("Receiver stopped."));
        drainMainThread();
    }
    auto* list = window->findChild<QAbstractItemView*>(QString::fromLatin1(entry.list));
    ASSERT_TRUE(list);
    // From a control outside the list.
    auto* elsewhere = window->findChild<QWidget*>(QStringLiteral("brandTile"));
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    focus(elsewhere);
    const auto focused = focus(list);
    ASSERT_TRUE(focused) << transcript();
    EXPECT_EQ(client->role(focused->source).toStdString(), entry.role) << transcript();
    EXPECT_EQ(client->name(focused->source).toStdString(), entry.row) << transcript();
    EXPECT_TRUE(client->hasState(focused->source, AtSpiState::focused));
}

INSTANTIATE_TEST_SUITE_P(Lists, ListEntries,
                         ::testing::Values(ListEntry{"sidebarList", ProductSection::overview, "Overview"},
                                           ListEntry{"attentionList", ProductSection::overview,
                                                     "Lights, Local approval required · /lights/on"},
                                           ListEntry{"mappingList", ProductSection::mappings,
                                                     "Stop, /keynote/stop, Application unavailable"},
                                           ListEntry{"activityList", ProductSection::activity,
                                                     "Information, 12:00, Receiver stopped."}),
                         [](const auto& info) { return std::string(info.param.list); });

// Changes that have no object of their own to tell them are said as notifications, which Orca speaks as it speaks a
// desktop's.
struct Outcome {
    const char* name;
    std::function<void(SpokenChanges&)> act;
    const char* said;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.name;
}

class Outcomes : public SpokenChanges, public ::testing::WithParamInterface<Outcome> {
public:
    void act() { GetParam().act(*this); }
    using SpokenChanges::focusedMappingRow;
    using SpokenChanges::show;
    using SpokenChanges::window;
};

TEST_P(Outcomes, AreSaid) {
    act();
    EXPECT_TRUE(said(QString::fromUtf8(GetParam().said))) << transcript();
}

void typePort(Outcomes& test, const QString& port) {
    test.show(ProductSection::settings);
    auto* field = test.window->findChild<QLineEdit*>(QStringLiteral("portField"));
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClicks(field, port);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Outcomes,
    ::testing::Values(
        Outcome{"CopyOnAMappingRow",
                [](SpokenChanges& base) {
                    auto& test = static_cast<Outcomes&>(base);
                    QTest::keyClick(test.focusedMappingRow(QStringLiteral("Stop")), Qt::Key_C, Qt::ControlModifier);
                },
                "Copied address of Stop"},
        Outcome{"SwitchOnAMappingRow",
                [](SpokenChanges& base) {
                    auto& test = static_cast<Outcomes&>(base);
                    QTest::keyClick(test.focusedMappingRow(QStringLiteral("Stop")), Qt::Key_Space);
                },
                "Enable Stop, not checked"},
        Outcome{"RefusedSwitch",
                [](SpokenChanges& base) {
                    auto& test = static_cast<Outcomes&>(base);
                    QTest::keyClick(test.focusedMappingRow(QStringLiteral("Fog")), Qt::Key_Space);
                },
                "Approve this script revision before enabling it."},
        Outcome{"AppliedPort",
                [](SpokenChanges& base) {
                    auto& test = static_cast<Outcomes&>(base);
                    typePort(test, QStringLiteral("9001"));
                    QTest::keyClick(test.window->findChild<QLineEdit*>(QStringLiteral("portField")), Qt::Key_Return);
                },
                "Port 9001 applied."},
        Outcome{"RefusedPort",
                [](SpokenChanges& base) {
                    auto& test = static_cast<Outcomes&>(base);
                    typePort(test, QStringLiteral("0"));
                    QTest::keyClick(test.window->findChild<QLineEdit*>(QStringLiteral("portField")), Qt::Key_Return);
                },
                "Enter a UDP port from 1 to 65535."},
        Outcome{"Approval",
                [](SpokenChanges& base) {
                    auto& test = static_cast<Outcomes&>(base);
                    test.show(ProductSection::overview);
                    auto* list = test.window->findChild<QAbstractItemView*>(QStringLiteral("attentionList"));
                    list->setFocus(Qt::TabFocusReason);
                    list->setCurrentIndex(list->model()->index(0, 0));
                    QTest::keyClick(list, Qt::Key_Space);
                    QDialog* sheet = nullptr;
                    ASSERT_TRUE(QTest::qWaitFor(
                        [&] { return (sheet = test.window->findChild<QDialog*>(QStringLiteral("scriptReviewSheet"))); },
                        5000));
                    auto* approve = sheet->findChild<QPushButton*>(QStringLiteral("approveRevision"));
                    approve->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(approve, Qt::Key_Space);
                },
                "Lights approved."},
        Outcome{"StartupNotice",
                [](SpokenChanges& base) {
                    auto& test = static_cast<Outcomes&>(base);
                    test.window->showStartupNotice(
                        *StartupNotice::of({{StartupNotice::NotLoaded::Part::show,
                                             QStringLiteral("This show has 200 mappings; Quorvel keeps at most 128."),
                                             QStringLiteral("/home/ada/.config/Quorvel/settings.json.unreadable")}}));
                },
                "Quorvel could not load your saved show. This show has 200 mappings; Quorvel keeps at most 128. The "
                "original is kept as /home/ada/.config/Quorvel/settings.json.unreadable. Quorvel runs with the "
                "default settings; your next change is saved in place of the show, and the kept copy stays."},
        Outcome{"LevelChoice",
                [](SpokenChanges& base) {
                    auto& test = static_cast<Outcomes&>(base);
                    test.show(ProductSection::activity);
                    auto* level = test.window->findChild<QComboBox*>(QStringLiteral("activityLevel"));
                    level->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(level, Qt::Key_Down);
                },
                "Success"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
namespace {

TEST_F(SpokenChanges, ALevelChosenWithDownIsSaidAndTheFocusStaysOnTheLevel) {
    show(ProductSection::activity);
    model->record(QStringLiteral("Receiver stopped."));
    model->updateCue(model->receiveCue(QStringLiteral("/keynote/next"), std::nullopt), CueActivity::Status::completed);
    drainMainThread();
    // The list had the focus and a current row before.
    focus(window->findChild<QAbstractItemView*>(QStringLiteral("activityList")));
    auto* level = window->findChild<QComboBox*>(QStringLiteral("activityLevel"));
    focus(level);
    settle();
    QTest::keyClick(level, Qt::Key_Down);
    ASSERT_TRUE(log->waitFor(QStringLiteral("object:state-changed:showing"), 1)) << transcript();
    EXPECT_EQ(notifications(), QStringList{level->currentText()}) << transcript();
    for (const auto& event : log->events()) {
        EXPECT_FALSE(event.type.startsWith(QLatin1String("object:state-changed:focused")) ||
                     event.type.startsWith(QLatin1String("focus:")))
            << "focus told elsewhere: " << transcript();
    }
    EXPECT_TRUE(level->hasFocus());
}

// A page's link switches the section: the sidebar follows without taking the focus from the page, and a reader is
// told of no sidebar row as focused.
TEST_F(SpokenChanges, APageLinkMovesTheSidebarWithoutTellingItsRowAsFocused) {
    show(ProductSection::overview);
    auto* link = window->findChild<QPushButton*>(QStringLiteral("viewActivity"));
    ASSERT_TRUE(link);
    ASSERT_TRUE(focus(link)) << transcript();
    settle();
    QTest::keyClick(link, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->content()->section() == ProductSection::activity; }, 5000));
    ASSERT_TRUE(log->waitForFocus()) << transcript();
    // Every event the key sent has arrived once a round trip has.
    drainMainThread();
    client->role(application);
    for (const auto& event : log->events()) {
        if (event.type == QLatin1String("object:state-changed:focused") && event.detail1 == 1) {
            EXPECT_NE(client->role(event.source), QLatin1String("list item")) << transcript();
        }
    }
    const QWidget* focused = QApplication::focusWidget();
    EXPECT_FALSE(focused && focused->objectName() == QLatin1String("sidebarList"));
}

// Review and Where Am I say which card they are in: a card is a panel named with its heading, which is a heading.
struct Card {
    ProductSection section;
    const char* heading;
};

void PrintTo(const Card& card, std::ostream* out) {
    *out << card.heading;
}

class Cards : public SpokenChanges, public ::testing::WithParamInterface<Card> {};

TEST_P(Cards, ReadAsAPanelNamedWithItsHeading) {
    show(GetParam().section);
    const QString heading = QString::fromUtf8(GetParam().heading);
    const auto card = client->find(application, QStringLiteral("panel"), heading);
    ASSERT_TRUE(card) << "no panel named " << GetParam().heading;
    EXPECT_TRUE(client->find(*card, QStringLiteral("heading"), heading));
}

INSTANTIATE_TEST_SUITE_P(Pages, Cards,
                         ::testing::Values(Card{ProductSection::overview, "OSC Receiver"},
                                           Card{ProductSection::settings, "Permissions"}),
                         [](const auto& info) {
                             std::string name = info.param.heading;
                             std::erase(name, ' ');
                             return name;
                         });

} // namespace

namespace {

// About Quorvel chosen in the Help menu with Return: the window that opens is told, on its Close button.
class SpokenAbout : public SpokenChanges {
protected:
    ApplicationCommands commands() override {
        registry.add(QStringLiteral("about"), [] { return new AboutVarnel([](const QString&) {}); });
        return {.about = [this] { registry.open(QStringLiteral("about")); }, .quit = {}, .openWindow = {}};
    }
    WindowRegistry registry;
};

TEST_F(SpokenAbout, AboutChosenWithReturnIsToldOnItsCloseButton) {
    show(ProductSection::overview);
    auto* help = window->findChild<QMenu*>(QStringLiteral("helpMenu"));
    ASSERT_TRUE(help);
    settle();
    window->menuBar()->setActiveAction(help->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == help; }, 5000));
    help->setActiveAction(help->actions().first());
    QTest::keyClick(help, Qt::Key_Return);
    QWidget* about = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (about = registry.window(QStringLiteral("about"))) != nullptr; }, 5000));
    std::optional<Node> close;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& event : log->events()) {
                if (event.type == QLatin1String("object:state-changed:focused") && event.detail1 == 1 &&
                    client->name(event.source) == QLatin1String("Close"))
                    close = event.source;
            }
            return close.has_value();
        },
        5000))
        << transcript();
    EXPECT_EQ(QApplication::focusWidget(), about->findChild<QWidget*>(QStringLiteral("closeAbout")));
    about->close();
}

// A menu a key opens is told by the focus of its first item, which a reader says with the menu it is in.
struct KeyedMenu {
    const char* name;
    // Opens the menu from the keyboard; answers whether it could.
    std::function<void(SpokenChanges&)> open;
    const char* item;
};

void PrintTo(const KeyedMenu& menu, std::ostream* out) {
    *out << menu.name;
}

class KeyedMenus : public SpokenChanges, public ::testing::WithParamInterface<KeyedMenu> {
public:
    using SpokenChanges::focusedMappingRow;
    using SpokenChanges::settle;
    using SpokenChanges::show;
    using SpokenChanges::window;
};

// What was told is read, and the menu closed, from a timer while the menu is open.
TEST_P(KeyedMenus, AreToldOnTheirFirstItem) {
    std::optional<Node> item;
    bool closed = false;
    QTimer watch;
    watch.setInterval(20);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (const auto& event : log->events()) {
            if (event.type == QLatin1String("object:state-changed:focused") && event.detail1 == 1 &&
                client->name(event.source) == QString::fromUtf8(GetParam().item))
                item = event.source;
        }
        // Closed once told, or when it never is.
        if (!item && waited.elapsed() < 5000)
            return;
        watch.stop();
        if (QWidget* menu = QApplication::activePopupWidget())
            QTest::keyClick(menu, Qt::Key_Escape);
        closed = true;
    });
    watch.start();
    GetParam().open(*this);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
    ASSERT_TRUE(item) << transcript();
    EXPECT_EQ(client->role(*item).toStdString(), "menu item") << transcript();
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(
    Menus, KeyedMenus,
    ::testing::Values(
        KeyedMenu{"MenuKeyOnAMappingRow",
                  [](SpokenChanges& base) {
                      auto& test = static_cast<KeyedMenus&>(base);
                      QAbstractItemView* list = test.focusedMappingRow(QStringLiteral("Stop"));
                      ASSERT_TRUE(list);
                      // As the X11 platform sends the Menu key: the menu for the focused control, then the key.
                      QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), list->mapToGlobal(QPoint()));
                      QApplication::sendEvent(list, &menuKey);
                      QTest::keyClick(list, Qt::Key_Menu);
                  },
                  "Copy OSC Address"},
        KeyedMenu{"SpaceOnAddAction",
                  [](SpokenChanges& base) {
                      auto& test = static_cast<KeyedMenus&>(base);
                      test.show(ProductSection::mappings);
                      QTest::mouseClick(test.window->findChild<QPushButton*>(QStringLiteral("newMapping")),
                                        Qt::LeftButton);
                      QWidget* sheet = nullptr;
                      ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = QApplication::activeModalWidget()); }, 5000));
                      QApplication::setActiveWindow(sheet);
                      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }, 5000));
                      auto* add = sheet->findChild<QPushButton*>(QStringLiteral("addAction"));
                      ASSERT_TRUE(add);
                      add->setFocus(Qt::TabFocusReason);
                      test.settle();
                      QTest::keyClick(add, Qt::Key_Space);
                  },
                  "Application or Script…"}),
    [](const auto& info) { return std::string(info.param.name); });

// Apply Port pressed turns off and hands the focus back to the port field: the field's focus is told first and the
// outcome after it, so that a reader says both, neither over the other.
TEST_F(SpokenChanges, AnAppliedPortIsSaidAfterTheFocusReturnsToItsField) {
    show(ProductSection::settings);
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("portField"));
    auto* apply = window->findChild<QPushButton*>(QStringLiteral("applyPort"));
    ASSERT_TRUE(field && apply);
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("9001"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return apply->isEnabled(); }, 5000));
    ASSERT_TRUE(focus(apply)) << transcript();
    settle();
    QTest::keyClick(apply, Qt::Key_Space);
    ASSERT_TRUE(said(QStringLiteral("Port 9001 applied."))) << transcript();
    EXPECT_TRUE(field->hasFocus());
    std::vector<QString> told;
    for (const auto& event : log->events()) {
        if (event.type == QLatin1String("object:state-changed:focused") && event.detail1 == 1)
            told.push_back(QStringLiteral("focus ") + client->name(event.source));
        else if (event.type == QLatin1String("object:state-changed:showing") && event.detail1 == 1 &&
                 client->role(event.source) == QLatin1String("notification"))
            told.push_back(QStringLiteral("said ") + client->name(event.source));
    }
    EXPECT_EQ(told, (std::vector<QString>{QStringLiteral("focus Local UDP port"),
                                          QStringLiteral("said Port 9001 applied.")}))
        << transcript();
}

// Each press of Add Standard Presets says its outcome where the page shows it, right under the button, and a press that
// gives the same sentence again says it again.
TEST_F(SpokenChanges, EveryPressOfAddStandardPresetsSaysItsOutcome) {
    const QString impress = QStringLiteral("libreoffice-impress");
    desktop.applications().install(impress, QStringLiteral("/usr/share/applications/libreoffice-impress.desktop"));
    show(ProductSection::mappings);
    auto* page = window->findChild<ProductMappings*>();
    ASSERT_TRUE(page);
    page->state().open(MappingScope::application(impress));
    page->state().resolveTargets();
    drainMainThread();
    auto* presets = window->findChild<QPushButton*>(QStringLiteral("addStandardPresets"));
    ASSERT_TRUE(presets && presets->isVisible());
    ASSERT_TRUE(focus(presets)) << transcript();
    for (const QString& outcome : {QStringLiteral("4 standard presets added."),
                                   QStringLiteral("All standard presets already added."),
                                   QStringLiteral("All standard presets already added.")}) {
        settle();
        QTest::keyClick(presets, Qt::Key_Space);
        EXPECT_TRUE(said(outcome)) << outcome.toStdString() << "\n" << transcript();
    }
}

TEST_F(SpokenChanges, F10OpensTheMenuBarOnItsFirstItem) {
    show(ProductSection::overview);
    settle();
    QTest::keyClick(window.get(), Qt::Key_F10);
    // The bar's title takes the focus first, then the menu's first item.
    std::optional<Node> item;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& event : log->events()) {
                if (event.type == QLatin1String("object:state-changed:focused") && event.detail1 == 1 &&
                    client->name(event.source) == QLatin1String("Quit Quorvel"))
                    item = event.source;
            }
            return item.has_value();
        },
        5000))
        << transcript();
    EXPECT_EQ(client->role(*item).toStdString(), "menu item") << transcript();
    ASSERT_TRUE(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    // The bridge holds each key until the reader's bus has answered for it; the menu closes once it comes.
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
}

} // namespace
