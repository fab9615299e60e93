/*
 * Runs the whole application in-process over fakes for the desktop and the application's
 * lifecycle, and checks its windows, pages, tray menu and colour scheme. The ShellApp fixture
 * builds the application without launching it; a test then opens single windows by identifier or
 * calls launch(). Closing windows and stopping the receiver finish later, so tests wait on a
 * condition before they look at the outcome. The theme is shared by the whole process, so a test
 * that changes it has to leave it as it was.
 */
#include "Pages/Activity/ProductActivity.hpp"
#include "Shell/MainWindow.hpp"
#include "Shell/MainWindowAttachment.hpp"
#include "Shell/ProductSidebar.hpp"
#include "Shell/ProductWindow.hpp"
#include "Shell/QuickControls.hpp"
#include "Shell/VarnelApp.hpp"
#include "ViewKit/ProductColumns.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductTheme.hpp"
#include "ViewKit/SegmentedControl.hpp"

#include "Platform/Permissions/ProductPermissions.hpp"
#include "support/FakeApplicationLifecycle.hpp"
#include "support/FakeDesktop.hpp"
#include "support/LoopbackSocket.hpp"
#include "support/MessageBoxTexts.hpp"
#include "support/RunTask.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

using Listener = VarnelModel::Listener;

// The application over a fake desktop, not launched until a test says so.
class ShellApp : public ::testing::Test {
protected:
    // The exit callback only counts, so a request to quit cannot end the test run. The settings
    // are read, given a port that is free on the loopback interface and saved back, so tests that
    // start the receiver do not depend on a fixed port being unused.
    void SetUp() override {
        VarnelLaunchDelegate::Options options;
        options.application = &lifecycle;
        options.exit = [this] { ++exits; };
        app = std::make_unique<VarnelApp>(std::move(options));
        auto settings = app->model().settings();
        settings.port = LoopbackSocket::freePort();
        app->model().save(settings);
    }
    // Stopping takes time, so the receiver is waited for before the application goes. The
    // appearance is put back because the theme outlives the fixture: a dark choice would otherwise
    // carry over into the next test.
    void TearDown() override {
        if (app->model().listener() != Listener::stopped) {
            app->model().stop();
            waitUntil([this] { return app->model().listener() == Listener::stopped; });
        }
        app.reset();
        ProductTheme::shared().setAppearance(ProductAppearance::system);
    }
    // Null while there is no main window. The pointer is good only as long as that window, so it
    // has to be fetched again after a close.
    ProductWindow* content() const { return app->mainWindow() ? app->mainWindow()->content() : nullptr; }
    QStringList log() const {
        QStringList texts;
        for (const auto& entry : app->model().log())
            texts.append(entry.text);
        return texts;
    }

    // The order of the members matters. They are destroyed from the last to the first, so the
    // application goes before the lifecycle it was given a pointer to and before the desktop under
    // it.
    FakeDesktop desktop;
    FakeApplicationLifecycle lifecycle;
    int exits = 0;
    std::unique_ptr<VarnelApp> app;
};

// A show over the limits is told once, over the first main window, in a window-modal message of plain text.
TEST(StartupNoticeWindow, TellsOnceOverTheFirstMainWindowWhatWasNotLoaded) {
    // Uses its own fakes instead of the ShellApp fixture, because the oversized show must be in
    // the store before the application is constructed, and the fixture constructs it in SetUp.
    FakeDesktop desktop;
    FakeApplicationLifecycle lifecycle;
    VarnelSettings overLimit;
    overLimit.mappings.clear();
    // 200 is well over the limit of 128 that the message names, and the index makes each address
    // different.
    for (int i = 0; i < 200; ++i)
        overLimit.mappings.append(Mapping(QStringLiteral("/<b>cue</b>/%1").arg(i), Action::keynoteNext));
    desktop.keyValueStore().setValue(VarnelModel::settingsKey, overLimit.toJsonObject());
    VarnelLaunchDelegate::Options options;
    options.application = &lifecycle;
    options.exit = [] {};
    VarnelApp app(std::move(options));
    // Looked up afresh on each call, since the notice appears and disappears while the test runs.
    // A message box with a parent is still a window of its own, so it is found among the top-level
    // widgets.
    const auto notices = [] {
        QList<QMessageBox*> shown;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->objectName() == "startupNotice")
                shown.append(box);
        return shown;
    };

    QWidget* main = app.windows().open(VarnelApp::mainWindowID);
    ASSERT_TRUE(waitUntil([&] { return notices().size() == 1 && notices().first()->isVisible(); }));
    QMessageBox* box = notices().first();
    EXPECT_EQ(box->parentWidget(), main);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Show Not Loaded"));
    const QStringList texts = shownTexts(*box);
    ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.at(0), QStringLiteral("Quorvel could not load your saved show."));
    EXPECT_TRUE(texts.at(1).startsWith(QStringLiteral("This show has 200 mappings; Quorvel keeps at most 128.")))
        << texts.at(1).toStdString();

    // The notice belongs to the window and has to go with it. Both conditions are waited for
    // together, so that the check after the second opening cannot see the old notice.
    QPointer<QWidget> closed(main);
    main->close();
    ASSERT_TRUE(waitUntil([&] { return closed.isNull() && notices().isEmpty(); }));
    ASSERT_NE(app.windows().open(VarnelApp::mainWindowID), nullptr);
    // Gives work that is already queued its turn. Without it, a second notice still on its way
    // would go unseen and the check would pass too early.
    drainMainThread();
    EXPECT_TRUE(notices().isEmpty());
}

TEST_F(ShellApp, EachWindowExistsOnceAndASecondOpenBringsItForward) {
    QWidget* main = app->windows().open(VarnelApp::mainWindowID);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Quorvel"));
    // The offscreen screen is smaller than the default size: the window takes what it has, or its minimum.
    EXPECT_EQ(main->size(), MainWindow::fittedSize(QGuiApplication::primaryScreen()->availableGeometry())
                                .expandedTo(main->minimumSizeHint()));
    // Minimised first, so that opening again has something to undo: the same pointer must come
    // back, and the window must be restored.
    main->showMinimized();
    EXPECT_EQ(app->windows().open(VarnelApp::mainWindowID), main);
    EXPECT_FALSE(main->isMinimized());

    QWidget* about = app->windows().open(VarnelApp::aboutWindowID);
    QWidget* changelog = app->windows().open(VarnelApp::changelogWindowID);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Quorvel"));
    // It opens on its default button, not on the store link that comes first.
    EXPECT_EQ(about->focusWidget(), about->findChild<QWidget*>(QStringLiteral("closeAbout")));
    EXPECT_EQ(changelog->windowTitle(), QStringLiteral("What’s New"));
    EXPECT_EQ(app->windows().open(VarnelApp::aboutWindowID), about);
    // An identifier that names no window gives null and opens nothing.
    EXPECT_EQ(app->windows().open(QStringLiteral("settings")), nullptr);
    int mainWindows = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        mainWindows += qobject_cast<MainWindow*>(window) != nullptr;
    EXPECT_EQ(mainWindows, 1);

    // A closed window goes; the next open makes a new one.
    QPointer<QWidget> closed(about);
    about->close();
    ASSERT_TRUE(waitUntil([&] { return closed.isNull(); }));
    // window() only looks a window up and gives null for one that is closed, while open() makes it
    // when it is missing. The test relies on that difference to tell the old window from the new.
    EXPECT_EQ(app->windows().window(VarnelApp::aboutWindowID), nullptr);
    EXPECT_NE(app->windows().open(VarnelApp::aboutWindowID), nullptr);
}

// The window with its title bar fits the work area: the default size where there is room, smaller in each direction
// that has not.
struct FittedCase {
    // May start anywhere on the desktop. The expected size depends only on its width and height,
    // as the case that begins at x = 1920 shows.
    QRect available;
    QSize expected;
};
class MainWindowSize : public ::testing::TestWithParam<FittedCase> {};

TEST_P(MainWindowSize, FitsTheWorkAreaWithItsTitleBar) {
    EXPECT_EQ(MainWindow::fittedSize(GetParam().available), GetParam().expected);
}

// The cases leave 48 pixels of height and 12 of width unused: 740 − 48 = 692, 700 − 48 = 652 and
// 1024 − 12 = 1012. A height of 778 leaves 730, which is enough for the default. Each direction is
// limited alone, so the 740-pixel case keeps the full width of 1060.
INSTANTIATE_TEST_SUITE_P(Screens, MainWindowSize,
                         ::testing::Values(FittedCase{QRect(0, 0, 1920, 1080), MainWindow::defaultSize},
                                           // 1366 × 768 with a 28-pixel top panel.
                                           FittedCase{QRect(0, 28, 1366, 740), QSize(1060, 692)},
                                           FittedCase{QRect(0, 0, 1366, 778), MainWindow::defaultSize},
                                           FittedCase{QRect(1920, 0, 1024, 700), QSize(1012, 652)}));

TEST_F(ShellApp, TheMenuBarHoldsQuitUnderFileAndAboutUnderHelp) {
    app->windows().open(VarnelApp::mainWindowID);
    QStringList menus;
    for (QAction* action : app->mainWindow()->menuBar()->actions())
        menus.append(action->text());
    EXPECT_EQ(menus, (QStringList{"&File", "&Help"}));
    // Hidden actions are left out, so the lists compared below are what a user sees in the menu,
    // in order.
    const auto titles = [](QMenu* menu) {
        QStringList shown;
        for (QAction* action : menu->actions())
            if (action->isVisible())
                shown.append(action->text());
        return shown;
    };
    auto* file = app->mainWindow()->findChild<QMenu*>(QStringLiteral("fileMenu"));
    auto* menu = app->mainWindow()->findChild<QMenu*>(QStringLiteral("helpMenu"));
    ASSERT_TRUE(file && menu);
    EXPECT_EQ(titles(file), QStringList{"Quit Quorvel"});
    EXPECT_EQ(file->actions().at(0)->shortcut(), QKeySequence(QKeySequence::Quit));
    EXPECT_EQ(titles(menu), QStringList{"About Quorvel"});

    menu->actions().at(0)->trigger();
    EXPECT_NE(app->windows().window(VarnelApp::aboutWindowID), nullptr);
    // The About and What's New windows add no menus of their own.
    EXPECT_TRUE(app->windows().window(VarnelApp::aboutWindowID)->findChildren<QMenuBar*>().isEmpty());
}

TEST_F(ShellApp, AFreshMainWindowShowsTheOverviewAndTheSidebarSwitchesPages) {
    app->windows().open(VarnelApp::mainWindowID);
    ProductWindow* window = content();
    ASSERT_NE(window, nullptr);
    auto* list = window->findChild<QListWidget*>(QStringLiteral("sidebarList"));
    auto* pages = window->findChild<QStackedWidget*>(QStringLiteral("pages"));
    ASSERT_TRUE(list && pages);
    EXPECT_EQ(window->section(), ProductSection::overview);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_EQ(pages->currentWidget(), window->page(ProductSection::overview));

    QStringList rows;
    for (int row = 0; row < list->count(); ++row)
        rows.append(list->item(row)->text());
    EXPECT_EQ(rows, (QStringList{"Overview", "Mappings", "Activity", "Settings"}));

    // Choosing Mappings in the sidebar and from a page's link give the same page.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(window->section(), ProductSection::mappings);
    // Kept so that the later visit can be compared by pointer: a page is made once and shown
    // again, not rebuilt on each change of section.
    QWidget* mappings = pages->currentWidget();
    EXPECT_EQ(mappings, window->page(ProductSection::mappings));
    // Set from code this time, and the marked row must follow. The link works both ways: a click
    // in the list changes the section, and a changed section moves the row.
    window->setSection(ProductSection::activity);
    EXPECT_EQ(list->currentRow(), 2);
    window->setSection(ProductSection::mappings);
    EXPECT_EQ(pages->currentWidget(), mappings);

    // No section shows the Overview with no row marked.
    window->setSection(std::nullopt);
    EXPECT_EQ(pages->currentWidget(), window->page(ProductSection::overview));
    // The page shown and the section chosen part here. The Overview is visible as a fallback, yet
    // the sidebar reports no section and must not mark the first row.
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(window->sidebar()->section(), std::nullopt);
}

TEST_F(ShellApp, ClicksBelowTheSidebarRowsOrOnTheChosenRowKeepTheChosenPage) {
    app->windows().open(VarnelApp::mainWindowID);
    ProductWindow* window = content();
    auto* list = window->findChild<QListWidget*>(QStringLiteral("sidebarList"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    ASSERT_EQ(window->section(), ProductSection::activity);
    // Two pixels above the bottom edge, which should be under the last row. The next line makes
    // sure of it; if rows reached that far, the click would pick one and test something else.
    const QPoint below(list->viewport()->width() / 2, list->viewport()->height() - 2);
    ASSERT_FALSE(list->indexAt(below).isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    // Ctrl with a click on a selected row is how Qt's item views take it out of the selection.
    // Here that must not leave the sidebar without a chosen row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(window->section(), ProductSection::activity);
    EXPECT_EQ(window->sidebar()->section(), ProductSection::activity);
    EXPECT_TRUE(list->item(2)->isSelected());
}

TEST_F(ShellApp, CtrlFFindsMappingsWhileTheSidebarThatOpenedThePageKeepsTheFocus) {
    app->windows().open(VarnelApp::mainWindowID);
    MainWindow* main = app->mainWindow();
    main->activateWindow();
    // Shortcuts and the focus widget work only in the active window, so the test cannot go on
    // until activation has come through.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    auto* list = content()->findChild<QListWidget*>(QStringLiteral("sidebarList"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    list->setFocus();
    ASSERT_EQ(content()->section(), ProductSection::mappings);

    // The key goes to the list, not to the search field, so it succeeds only if the shortcut is
    // taken up while another widget has the focus.
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), content()->findChild<QLineEdit*>(QStringLiteral("mappingSearch")));
}

TEST_F(ShellApp, ComingBackToActivityStartsInOperationsWithNoSearchOrLevel) {
    app->windows().open(VarnelApp::mainWindowID);
    ProductWindow* window = content();
    window->setSection(ProductSection::activity);
    auto* page = qobject_cast<ProductActivity*>(window->page(ProductSection::activity));
    ASSERT_NE(page, nullptr);
    auto* mode = page->findChild<SegmentedControl*>(QStringLiteral("activityMode"));
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("activitySearch"));
    auto* level = page->findChild<QComboBox*>(QStringLiteral("activityLevel"));
    app->model().record(QStringLiteral("Receiver failed: timed out."));
    // Brings the recorded entry into the list at once, so the search and the selection below have
    // a row to work on without waiting for a later refresh.
    page->refreshNow();
    QTest::mouseClick(mode->segment(1), Qt::LeftButton);
    QTest::keyClicks(search, QStringLiteral("timed"));
    level->setCurrentIndex(level->findText(QStringLiteral("Error")));
    auto* list = page->findChild<QListView*>(QStringLiteral("activityList"));
    list->setCurrentIndex(list->model()->index(1, 0)); // below the section title
    // These two checks make sure the page really left its initial state. Without them, the
    // comparisons after coming back could pass although nothing had been reset.
    ASSERT_TRUE(page->state().diagnostics());
    ASSERT_TRUE(page->state().selected().has_value());

    window->setSection(ProductSection::mappings);
    window->setSection(ProductSection::activity);
    // The same page object is looked at after the round trip, so this shows a reset and not a new
    // page. State and controls are compared in pairs, because a cleared query beside a filled
    // search field would mislead the user.
    EXPECT_FALSE(page->state().diagnostics());
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_TRUE(page->state().query().isEmpty());
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(page->state().severity(), std::nullopt);
    EXPECT_EQ(level->currentText(), QStringLiteral("All levels"));
    EXPECT_EQ(page->state().selected(), std::nullopt);
    EXPECT_TRUE(list->selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(ShellApp, TheWindowAndItsSidebarKeepTheirSizeLimits) {
    app->windows().open(VarnelApp::mainWindowID);
    MainWindow* main = app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // Asks for far less than the minimum. The limits are then measured on the content, not on the
    // window, whose height also takes in the menu bar.
    main->resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_GE(content()->width(), 825);
    EXPECT_GE(content()->height(), 600);

    auto* split = content()->findChild<QSplitter*>(QStringLiteral("split"));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->widget(0)->width(), ProductWindow::sidebarIdealWidth);
    // Asks for 40 pixels, under the sidebar's minimum, and below for 600, over its maximum. The
    // splitter has to hold the width at the limit instead of hiding the sidebar or letting it
    // grow.
    split->setSizes({40, 1000});
    QCoreApplication::processEvents();
    EXPECT_EQ(split->widget(0)->width(), ProductWindow::sidebarMinimumWidth);
    split->setSizes({600, 400});
    QCoreApplication::processEvents();
    EXPECT_EQ(split->widget(0)->width(), ProductWindow::sidebarMaximumWidth);
}

TEST_F(ShellApp, SavingInTheComposerSelectsTheMappingOnTheMappingsPage) {
    app->windows().open(VarnelApp::mainWindowID);
    ProductWindow* window = content();
    window->setSection(ProductSection::activity);

    window->requestComposer(ComposerRequest::newMapping(QStringLiteral("org.videolan.VLC")));
    // Followed with a QPointer because the sheet is deleted some time after saving, and its going
    // is part of what is checked.
    QPointer<QDialog> sheet = window->composerSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(window->composer()->bundleID, QStringLiteral("org.videolan.VLC"));

    const QUuid saved = QUuid::createUuid();
    // Called directly with an identifier that belongs to no mapping, so only the window's reaction
    // is tested: it selects the identifier, changes to Mappings and clears the request.
    window->composerSaved(saved);
    EXPECT_EQ(window->selectedMapping(), saved);
    EXPECT_EQ(window->section(), ProductSection::mappings);
    EXPECT_FALSE(window->composer().has_value());
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
}

TEST_F(ShellApp, DismissingTheComposerOnlyClearsTheRequestAndANewRequestReplacesTheSheet) {
    app->windows().open(VarnelApp::mainWindowID);
    ProductWindow* window = content();
    window->setSection(ProductSection::overview);
    window->requestComposer(ComposerRequest::newSequence());
    QPointer<QDialog> first = window->composerSheet();
    window->requestComposer(ComposerRequest::newMapping());
    // The old sheet finishes closing after the new request was made. Waiting for that first shows
    // that its end does not clear the request that replaced it.
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));
    ASSERT_TRUE(window->composer().has_value());
    EXPECT_FALSE(window->composer()->creatingSequence);

    QPointer<QDialog> second = window->composerSheet();
    // Rejecting clears the request before the call returns. Unlike a save, it leaves the section
    // and the selected mapping as they were.
    second->reject();
    EXPECT_FALSE(window->composer().has_value());
    EXPECT_EQ(window->section(), ProductSection::overview);
    EXPECT_EQ(window->selectedMapping(), std::nullopt);
}

// Counts what a main window reports about itself.
class CountingTracker final : public MainWindowTracker {
public:
    // Only a weak reference is kept. A shared one would hold the handle alive beyond its window,
    // and the test for that below could not succeed.
    void attach(const std::shared_ptr<MainWindowHandle>& window) override {
        ++attaches;
        last = window;
    }
    void detach(const std::shared_ptr<MainWindowHandle>& window) override {
        ++detaches;
        // The handle must still be alive at this point and be the one attached last. Once it had
        // expired, lock() would give null and the comparison would fail.
        EXPECT_EQ(window, last.lock());
    }
    void closingMainWindow(const MainWindowHandle*) override { ++closings; }
    void windowBecameKey(const MainWindowHandle*) override {}
    void windowVisibilityChanged(const MainWindowHandle*) override {}

    int attaches = 0;
    int detaches = 0;
    int closings = 0;
    std::weak_ptr<MainWindowHandle> last;
};

TEST_F(ShellApp, AMainWindowReportsOneAttachWhenMadeAndOneDetachWhenItGoes) {
    // Declared before the windows that report to it, so it outlives them, including the second
    // one, which is destroyed when the test returns.
    CountingTracker tracker;
    auto* window = new MainWindow(app->model(), ProductPermissions::shared(), &tracker, {});
    window->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_EQ(tracker.attaches, 1);
    window->show();
    // Changing page, resizing, minimising and restoring all alter the window without making a new
    // one, so none of them may count as another attach or a detach.
    window->content()->setSection(ProductSection::settings);
    window->resize(900, 700);
    window->showMinimized();
    window->showNormal();
    EXPECT_EQ(tracker.attaches, 1);
    EXPECT_EQ(tracker.detaches, 0);
    EXPECT_TRUE(window->attachment()->isVisible());

    QPointer<MainWindow> gone(window);
    window->close();
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    EXPECT_EQ(tracker.closings, 1);
    EXPECT_EQ(tracker.detaches, 1);
    // Shows that nothing held on to the handle after the window was gone.
    EXPECT_TRUE(tracker.last.expired());

    // The scene made again: a new window, a new attach.
    MainWindow again(app->model(), ProductPermissions::shared(), &tracker, {});
    EXPECT_EQ(tracker.attaches, 2);
}

TEST_F(ShellApp, ClosingTheLastWindowKeepsTheApplicationAndTheTrayMenu) {
    app->launch();
    ASSERT_NE(app->mainWindow(), nullptr);
    // Waited for before the close, so that the accessory policy checked afterwards is a change the
    // close brought about and not a state from before the launch.
    ASSERT_TRUE(waitUntil([&] { return lifecycle.policy == ActivationPolicy::regular; }));
    app->mainWindow()->close();
    ASSERT_TRUE(waitUntil([&] { return app->mainWindow() == nullptr; }));
    EXPECT_EQ(lifecycle.policy, ActivationPolicy::accessory);
    // Closing the last window must not ask to quit; the tray menu is still there to open it again.
    EXPECT_EQ(exits, 0);

    // "Open Quorvel…" makes the window again.
    auto* open = app->quickControls().findChild<QAction*>(QStringLiteral("openQuorvel"));
    ASSERT_NE(open, nullptr);
    open->trigger();
    EXPECT_NE(app->mainWindow(), nullptr);
}

// No tray is up (the offscreen platform has none): the icon is made all the same, for a tray that comes later, and
// once the wait for one is over a closed main window comes back, as it is then the only way in.
TEST_F(ShellApp, TheTrayIconIsMadeWithoutATrayAndTheMainWindowReturnsWhenNoneComes) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    // The second argument is how long to wait for a tray, kept short here. The first leaves the
    // main window closed at launch, which the null check below confirms before the wait runs out.
    app->launch(false, std::chrono::milliseconds(100));
    ASSERT_NE(app->trayIcon(), nullptr);
    EXPECT_TRUE(app->trayIcon()->isVisible());
    EXPECT_EQ(app->trayIcon()->contextMenu(), &app->quickControls());
    // The tooltip and the menu say the receiver's state in the same words.
    EXPECT_EQ(app->trayIcon()->toolTip(), QStringLiteral("Quorvel\nReceiver \u00b7 Stopped"));
    EXPECT_EQ(app->quickControls().findChild<QAction*>(QStringLiteral("receiverStatus"))->text(),
              QStringLiteral("Receiver \u00b7 Stopped"));
    EXPECT_EQ(app->mainWindow(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return app->mainWindow() != nullptr && app->mainWindow()->isVisible(); }));
}

// The Settings column fills the page up to 920 wide and stays centred beyond, the cards sit side by side without
// blank space below the last, and no switch title is cut: at the default window and at a full-screen one.
class SettingsColumn : public ShellApp, public ::testing::WithParamInterface<QSize> {};

TEST_P(SettingsColumn, IsAsWideAsAllowedAndCutsNoSwitchTitle) {
    app->windows().open(VarnelApp::mainWindowID);
    MainWindow* window = app->mainWindow();
    window->resize(GetParam());
    content()->setSection(ProductSection::settings);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QWidget* page = content()->page(ProductSection::settings);
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
    auto* column = page->findChild<QWidget*>(QStringLiteral("settingsColumn"));
    ASSERT_TRUE(scroll && column);
    QCoreApplication::processEvents();

    const int available = scroll->viewport()->width();
    EXPECT_EQ(column->width(), std::min(available, 920));
    // Compares the space left and right of the column. One pixel is allowed because an odd
    // remainder cannot be halved: with 1001 available and 920 used, 81 remain, 40 on one side and
    // 41 on the other.
    EXPECT_LE(std::abs(column->x() - (available - column->x() - column->width())), 1);

    auto* columns = column->findChild<ProductColumns*>();
    ASSERT_NE(columns, nullptr);
    EXPECT_TRUE(columns->isSideBySide());
    const QWidget* lastCard = column->findChild<QWidget*>(QStringLiteral("productCard"));
    ASSERT_NE(lastCard, nullptr);
    // Maps the card's lower edge into the coordinates of the scrolled widget, since the card sits
    // deeper in the tree and its own position is relative to its parent. The extra 22 pixels are
    // space allowed under it.
    const int contentBottom = lastCard->mapTo(scroll->widget(), QPoint(0, lastCard->height())).y() + 22;
    // The scrolled widget may be taller than its content only to fill the viewport. With content
    // ending at 500 and a viewport of 700, up to 700 passes; with content ending at 900, more than
    // 900 fails.
    EXPECT_LE(scroll->widget()->height(), std::max(contentBottom, scroll->viewport()->height()));

    for (const QString& title :
         {QStringLiteral("Start receiver when Quorvel opens"), QStringLiteral("Open Quorvel at login"),
          QStringLiteral("Return to ZEDI after presentation"), QStringLiteral("Restore ZEDI external output"),
          QStringLiteral("Mask the audience display during return")}) {
        const QLabel* label = nullptr;
        for (const QLabel* candidate : column->findChildren<QLabel*>())
            if (candidate->text() == title)
                label = candidate;
        ASSERT_NE(label, nullptr) << title.toStdString();
        // A label narrower than its text on one line would cut or wrap it, so the width is
        // compared with what the label's own font needs.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(title)) << title.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, SettingsColumn, ::testing::Values(MainWindow::defaultSize, QSize(1920, 1080)),
                         [](const auto& info) { return std::to_string(info.param.width()); });

TEST_F(ShellApp, OpenQuorvelBringsAMinimisedWindowForwardWithoutASecondOne) {
    app->launch();
    MainWindow* main = app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // The policy learns of the window after it opens. Minimising before that could test an
    // application that still believes it has no window.
    ASSERT_TRUE(waitUntil([&] { return app->delegate().policy().lifecycle().windowOpen; }));
    main->showMinimized();
    app->openQuorvel();
    EXPECT_EQ(app->mainWindow(), main);
    EXPECT_FALSE(main->isMinimized());
}

// The three flags choose how the receiver is brought into a state, and at most one is set in a
// case; with none it is never started. The rest is what the menu must then show.
struct TrayCase {
    const char* name;
    bool listening;
    bool stopping;
    bool portHeld;
    const char* line;
    const char* toggle;
    bool toggleEnabled;
};

class TrayMenu : public ShellApp, public ::testing::WithParamInterface<TrayCase> {};

TEST_P(TrayMenu, ShowsTheReceiverAndOffersTheRightButton) {
    const TrayCase& given = GetParam();
    // Lives for the whole test and keeps its port taken. Starting the receiver on that port cannot
    // succeed, which is how the error state is reached.
    LoopbackSocket holder;
    if (given.portHeld) {
        auto settings = app->model().settings();
        settings.port = holder.port();
        app->model().save(settings);
        app->model().start();
    }
    if (given.listening || given.stopping)
        app->model().start();
    // Only a started receiver can be stopping, so this case starts it first. The menu is read
    // before the stop has had time to finish.
    if (given.stopping)
        app->model().stop();

    QuickControls& menu = app->quickControls();
    // Emitted by hand so the menu can bring itself up to date as if it were about to open, without
    // a popup being shown.
    emit menu.aboutToShow();
    QStringList titles;
    for (QAction* action : menu.actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // Separators are compared as "-", so the grouping is checked along with the titles and their
    // order.
    EXPECT_EQ(titles, (QStringList{QString::fromUtf8(given.line), "-", QString::fromUtf8(given.toggle), "Open Quorvel…",
                                   "-", "Quit Quorvel"}));
    auto* toggle = menu.findChild<QAction*>(QStringLiteral("toggleReceiver"));
    EXPECT_EQ(toggle->isEnabled(), given.toggleEnabled);
    EXPECT_FALSE(menu.findChild<QAction*>(QStringLiteral("receiverStatus"))->isEnabled());
    EXPECT_EQ(menu.findChild<QAction*>(QStringLiteral("quitQuorvel"))->shortcut(), QKeySequence(QKeySequence::Quit));
}

// While stopping, the button keeps the title "Stop Receiver" but is disabled, so it cannot be
// pressed twice. After an error it offers "Start Receiver" and is enabled, which lets the user try
// again.
INSTANTIATE_TEST_SUITE_P(
    States, TrayMenu,
    ::testing::Values(TrayCase{"stopped", false, false, false, "Receiver · Stopped", "Start Receiver", true},
                      TrayCase{"listening", true, false, false, "Receiver · Listening", "Stop Receiver", true},
                      TrayCase{"stopping", false, true, false, "Receiver · Stopping", "Stop Receiver", false},
                      TrayCase{"error", false, false, true, "Receiver · Error", "Start Receiver", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellApp, TheTrayButtonStartsAndStopsTheReceiver) {
    auto* toggle = app->quickControls().findChild<QAction*>(QStringLiteral("toggleReceiver"));
    toggle->trigger();
    // Checked with no wait in between: the start has succeeded by the time trigger() returns. The
    // stop below only begins in that time, hence the stopping state; TearDown waits for its end.
    EXPECT_EQ(app->model().listener(), Listener::listening);
    EXPECT_EQ(toggle->text(), QStringLiteral("Stop Receiver"));
    toggle->trigger();
    EXPECT_EQ(app->model().listener(), Listener::stopping);
    EXPECT_FALSE(toggle->isEnabled());
}

TEST_F(ShellApp, TheAppearanceSwitchesAllThreeWindowsAtOnce) {
    app->windows().open(VarnelApp::mainWindowID);
    app->windows().open(VarnelApp::aboutWindowID);
    app->windows().open(VarnelApp::changelogWindowID);
    const QList<QWidget*> windows{app->windows().window(VarnelApp::mainWindowID),
                                  app->windows().window(VarnelApp::aboutWindowID),
                                  app->windows().window(VarnelApp::changelogWindowID)};
    // Adds one for each window whose palette is dark, so 3 means that the windows have all changed
    // and 0 that none stayed behind.
    const auto darkCount = [&] {
        int dark = 0;
        for (QWidget* window : windows)
            dark += ProductPalette::isDark(window->palette());
        return dark;
    };

    // An empty result means that setting the appearance had nothing to report. The choice is also
    // written to the desktop's store, which the next line reads back.
    EXPECT_EQ(ProductTheme::shared().setAppearance(ProductAppearance::dark), std::nullopt);
    EXPECT_EQ(desktop.keyValueStore().value(QStringLiteral("tesmic.appearance"))->toString(), QStringLiteral("Dark"));
    EXPECT_EQ(darkCount(), 3);
    // A page deep inside follows too.
    EXPECT_TRUE(ProductPalette::isDark(content()->page(ProductSection::settings)->palette()));

    ProductTheme::shared().setAppearance(ProductAppearance::light);
    EXPECT_EQ(darkCount(), 0);

    // System follows the desktop's choice as it changes.
    ProductTheme::shared().setAppearance(ProductAppearance::system);
    ProductTheme::shared().setDesktopScheme(ProductTheme::ColorScheme::dark);
    EXPECT_EQ(darkCount(), 3);
    ProductTheme::shared().setDesktopScheme(ProductTheme::ColorScheme::light);
    EXPECT_EQ(darkCount(), 0);
    // TearDown puts back the appearance but not the desktop's scheme, so this has to be undone
    // here or later tests would start from the light scheme.
    ProductTheme::shared().setDesktopScheme(ProductTheme::ColorScheme::noPreference);
}

TEST_F(ShellApp, InDarkEveryDialogMenuDropDownAndTooltipIsDark) {
    ProductTheme::shared().setAppearance(ProductAppearance::dark);
    app->launch();
    // Windows nobody parents: a dialog, the tray's menu, a tooltip's palette.
    QDialog dialog;
    // Created after the change to dark and without a parent, so the palette can come only from the
    // application as a whole, not from a window that was already dark.
    QMenu menu;
    QComboBox combo;
    EXPECT_TRUE(ProductPalette::isDark(dialog.palette()));
    EXPECT_TRUE(ProductPalette::isDark(menu.palette()));
    EXPECT_TRUE(ProductPalette::isDark(combo.view()->palette()));
    EXPECT_TRUE(ProductPalette::isDark(app->quickControls().palette()));
    EXPECT_LT(QToolTip::palette().color(QPalette::ToolTipBase).lightnessF(), 0.5);
    // The accent edges a focused field and fills a drop-down's highlight.
    EXPECT_EQ(combo.view()->palette().color(QPalette::Highlight),
              ProductPalette::color(ProductPalette::segmentTint, true));
    ProductTheme::shared().setAppearance(ProductAppearance::light);
    // The menu was made while dark was in force, so this also shows that widgets which already
    // exist follow the change.
    EXPECT_FALSE(ProductPalette::isDark(menu.palette()));
    EXPECT_GT(QToolTip::palette().color(QPalette::ToolTipBase).lightnessF(), 0.5);
}

TEST_F(ShellApp, TheStoredAppearanceAppliesAtLaunch) {
    // Written after the application was constructed but before it is launched, so the choice takes
    // effect only if launch() reads the store itself.
    desktop.keyValueStore().setValue(QStringLiteral("tesmic.appearance"), QStringLiteral("Dark"));
    app->launch();
    EXPECT_EQ(ProductTheme::shared().appearance(), ProductAppearance::dark);
    EXPECT_TRUE(ProductPalette::isDark(app->mainWindow()->palette()));
}

} // namespace
