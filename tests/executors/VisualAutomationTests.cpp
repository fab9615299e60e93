#include "Engine/VarnelModel.hpp"
#include "Executors/VisualAutomation.hpp"
#include "Platform/PlatformError.hpp"
#include "VarnelCore/Mappings.hpp"
#include "support/FakeDesktop.hpp"
#include "support/RunTask.hpp"
#include "support/XdgFolders.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString editorID = QStringLiteral("com.example.editor");
const QString shortcutMessage = QStringLiteral(
    "Quorvel could not send this shortcut. Make sure the app is in front and the key exists on this keyboard.");
const QString noKeysMessage =
    QStringLiteral("Quorvel cannot send keys here: it needs an X server with the XTest extension.");
const QString foregroundMessage = QStringLiteral(
    "Quorvel could not bring the selected app forward. Open it first, or exit full screen and try again.");
const QString unavailableMessage =
    QStringLiteral("This app is unavailable. Choose an installed copy in Action Builder.");
const QString busOffMessage =
    QStringLiteral("The accessibility bus is off. Turn it on in Quorvel’s Settings, restart the app, then try again.");

template <class T> QString failureOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const InvalidSettings& error) {
        return error.message();
    } catch (const AutomationCancelled&) {
        return QStringLiteral("cancelled");
    } catch (const PlatformError& error) {
        return QStringLiteral("platform: ") + error.message();
    }
    return {};
}

// A fake desktop with the editor installed as a real desktop entry, Accessibility allowed.
class Automation : public XdgFolders {
protected:
    Automation() {
        desktop.accessibility().setEnabled(true);
        editorLocation = entry(home, editorID, "Type=Application\nName=Editor\nExec=editor %F\n");
        desktop.applications().install(editorID, editorLocation);
    }

    QString file(const QString& name) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        return path;
    }

    static VisualAction action(VisualAction::Operation operation, const QString& bundleID = editorID) {
        return VisualAction(QStringLiteral("Test"), QStringLiteral("/test"), bundleID, std::move(operation));
    }
    static VisualAction shortcut(quint16 key, quint64 modifiers) {
        return action(VisualAction::Keyboard{{key, modifiers, QStringLiteral("⌘S")}});
    }

    std::chrono::nanoseconds elapsedSince(Instant start) { return desktop.clock().now() - start; }

    QTemporaryDir dir;
    FakeDesktop desktop;
    QString editorLocation;
};

} // namespace

TEST_F(Automation, PostsTheShortcutToTheTargetWithMatchingKeyUpFlags) {
    const auto editor = desktop.applications().addRunning(editorID);
    desktop.syntheticKeyboard().setAddedFlags(0x100);

    runTask(VisualAutomation::run(shortcut(1, 0x120000)));
    EXPECT_EQ(desktop.applications().activationRequests(), QList<pid_t>{editor->processIdentifier()});
    const QList<PostedKey> expected{{editor->processIdentifier(), 1, true, 0x120100},
                                    {editor->processIdentifier(), 1, false, 0x120100}};
    EXPECT_EQ(desktop.syntheticKeyboard().posted(), expected);
}

TEST_F(Automation, PostsAPlainKeyToAnApplicationAlreadyInFrontWithoutWaiting) {
    const auto editor = desktop.applications().addRunning(editorID);
    desktop.applications().setFrontmost(editor);
    const Instant start = desktop.clock().now();

    runTask(VisualAutomation::run(shortcut(36, 0)));
    EXPECT_EQ(elapsedSince(start), 0ns);
    EXPECT_TRUE(desktop.applications().activationRequests().isEmpty());
    ASSERT_EQ(desktop.syntheticKeyboard().posted().size(), 2);
    EXPECT_EQ(desktop.syntheticKeyboard().posted()[1].flags, 0u);
}

TEST_F(Automation, PostsNothingWhenPostingIsRefused) {
    desktop.applications().addRunning(editorID);
    desktop.syntheticKeyboard().setMayPostEvents(false);
    EXPECT_EQ(failureOf(VisualAutomation::run(shortcut(1, 0))), noKeysMessage);
    // Refused before the target is brought forward.
    EXPECT_TRUE(desktop.applications().activationRequests().isEmpty());
    desktop.syntheticKeyboard().setMayPostEvents(true);
    desktop.syntheticKeyboard().setCanCreateEvents(false);
    EXPECT_EQ(failureOf(VisualAutomation::run(shortcut(1, 0))), shortcutMessage);
    EXPECT_TRUE(desktop.syntheticKeyboard().posted().isEmpty());
}

// Keys go through XTest, which asks no consent; only menus need the accessibility bus.
TEST_F(Automation, NeedsTheAccessibilityBusForMenusOnly) {
    desktop.accessibility().setEnabled(false);
    desktop.applications().setFrontmost(desktop.applications().addRunning(editorID));
    EXPECT_EQ(failureOf(VisualAutomation::run(action(VisualAction::Menu{{"File", "Save"}}))), busOffMessage);
    EXPECT_EQ(failureOf(VisualAutomation::run(shortcut(1, 0))), QString());
    EXPECT_EQ(failureOf(VisualAutomation::run(action(VisualAction::OpenApp{}))), QString());
    EXPECT_EQ(failureOf(VisualAutomation::run(action(VisualAction::Web{QUrl("https://example.com")}, {}))), QString());
    EXPECT_EQ(desktop.syntheticKeyboard().posted().size(), 2);
    EXPECT_TRUE(desktop.accessibility().pressedTitles().isEmpty());
}

TEST_F(Automation, RefusesAMenuItemOfARunningApplicationItCannotReachBeforeBringingItForward) {
    const auto editor = desktop.applications().addRunning(editorID);
    desktop.accessibility().menuBar(editor->processIdentifier())->addMenu("File")->addItem("Save");
    desktop.accessibility().setUnreachable(editor->processIdentifier());
    EXPECT_EQ(failureOf(VisualAutomation::run(action(VisualAction::Menu{{"File", "Save"}}))),
              "This app is not on the accessibility bus. Restart it if it was open before the bus was turned on; "
              "apps without toolkit accessibility never join it. Try a keyboard shortcut.");
    EXPECT_TRUE(desktop.applications().activationRequests().isEmpty());
    EXPECT_TRUE(desktop.accessibility().pressedTitles().isEmpty());
}

// A GTK 4 menu bar shows only its top titles on the accessibility bus: a menu cue says so, before anything comes
// forward for a running application behind another, instead of calling the item missing.
class TitlesOnlyMenuBar : public Automation, public ::testing::WithParamInterface<bool> {};

TEST_P(TitlesOnlyMenuBar, RefusesAMenuCueWithTheReasonBeforeBringingAnythingForward) {
    const bool inFront = GetParam();
    const auto editor = desktop.applications().addRunning(editorID);
    if (inFront)
        desktop.applications().setFrontmost(editor);
    else
        desktop.applications().setFrontmost(desktop.applications().addRunning(QStringLiteral("com.example.other")));
    const pid_t pid = editor->processIdentifier();
    for (const char* title : {"File", "Edit"})
        desktop.accessibility().menuBar(pid)->addChild(
            std::make_shared<FakeElement>(pid, AccessibilityRole::menuItem, QString::fromLatin1(title)));
    EXPECT_EQ(failureOf(VisualAutomation::run(action(VisualAction::Menu{{"File", "Save"}}))),
              "GTK 4 menu bars cannot be read over accessibility: this app’s shows only its top titles there, so its "
              "items cannot be pressed. Use a keyboard shortcut instead.");
    EXPECT_TRUE(desktop.applications().activationRequests().isEmpty());
    EXPECT_TRUE(desktop.accessibility().pressedTitles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Target, TitlesOnlyMenuBar, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "InFront" : "Behind"; });

TEST_F(Automation, ThrowsTheValidationErrorUnchanged) {
    EXPECT_EQ(failureOf(VisualAutomation::run(action(VisualAction::Menu{{"File"}}))), "Choose a menu item.");
    EXPECT_EQ(failureOf(VisualAutomation::run(action(VisualAction::OpenApp{}, {}))),
              "Choose an installed application.");
}

TEST_F(Automation, WaitsUpToTwoSecondsForTheTargetToComeForward) {
    const auto editor = desktop.applications().addRunning(editorID);
    desktop.applications().setActivationDelay(1900ms);
    Instant start = desktop.clock().now();
    EXPECT_EQ(runTask(VisualAutomation::foreground(editorID)), editor);
    EXPECT_GE(elapsedSince(start), 1900ms);

    desktop.applications().setFrontmost(nullptr);
    desktop.applications().setActivationDelay(std::nullopt);
    start = desktop.clock().now();
    EXPECT_EQ(failureOf(VisualAutomation::run(shortcut(1, 0))), foregroundMessage);
    EXPECT_GE(elapsedSince(start), 2s);
    EXPECT_LT(elapsedSince(start), 2s + VisualAutomation::pollInterval);
    EXPECT_EQ(desktop.applications().activationRequests().size(), 2); // asked once per action
    EXPECT_TRUE(desktop.syntheticKeyboard().posted().isEmpty());
}

TEST_F(Automation, StopsWaitingAtTheNextPollWhenTheTargetQuits) {
    const auto editor = desktop.applications().addRunning(editorID);
    desktop.applications().setActivationDelay(std::nullopt);
    desktop.clock().schedule(desktop.clock().now() + 120ms, [editor] { editor->terminate(); });
    const Instant start = desktop.clock().now();
    EXPECT_EQ(failureOf(VisualAutomation::run(action(VisualAction::OpenApp{}))), foregroundMessage);
    EXPECT_EQ(elapsedSince(start), 150ms);
}

TEST_F(Automation, StopsWaitingWhenCancelled) {
    desktop.applications().addRunning(editorID);
    desktop.applications().setActivationDelay(std::nullopt);
    CancellationToken token;
    desktop.clock().schedule(desktop.clock().now() + 500ms, [token] { token.cancel(); });
    EXPECT_EQ(failureOf(VisualAutomation::run(shortcut(1, 0), token)), "cancelled");
    EXPECT_TRUE(desktop.syntheticKeyboard().posted().isEmpty());
}

TEST_F(Automation, LaunchesAnApplicationThatIsNotRunningAndWaitsAfterTheLaunch) {
    desktop.applications().setLaunchDuration(1500ms);
    desktop.applications().setActivationDelay(1500ms);
    const auto target = runTask(VisualAutomation::foreground(editorID));
    EXPECT_EQ(desktop.applications().launchedLocations(), QList<QString>{editorLocation});
    EXPECT_EQ(desktop.applications().activeApplication(), target);
}

// A desktop that lets no program bring another forward: a running target is refused at once with its reason, and a
// started one that opened behind the window in front fails with that reason too, after the usual wait.
TEST_F(Automation, SaysWhyTheDesktopCannotBringTheTargetForward) {
    const QString refusal = QStringLiteral("This desktop does not let Quorvel bring a running application forward.");
    desktop.applications().setActivationRefusal(refusal);
    desktop.applications().setActivationDelay(std::nullopt);
    Instant start = desktop.clock().now();
    EXPECT_EQ(failureOf(VisualAutomation::run(shortcut(1, 0))), refusal);
    EXPECT_GE(elapsedSince(start), 2s);
    EXPECT_EQ(desktop.applications().launchedLocations(), QList<QString>{editorLocation});

    start = desktop.clock().now();
    EXPECT_EQ(failureOf(VisualAutomation::run(shortcut(1, 0))), refusal);
    EXPECT_EQ(elapsedSince(start), 0s);
    EXPECT_EQ(desktop.applications().launchedLocations().size(), 1);
    EXPECT_TRUE(desktop.syntheticKeyboard().posted().isEmpty());
}

TEST_F(Automation, PassesLaunchFailuresThroughAndRefusesUninstalledApplications) {
    desktop.applications().setLaunchFailure(QStringLiteral("The application is damaged."));
    EXPECT_EQ(failureOf(VisualAutomation::foreground(editorID)), "platform: The application is damaged.");

    EXPECT_EQ(failureOf(VisualAutomation::foreground("com.example.missing")), unavailableMessage);
    desktop.applications().install("com.example.impostor", editorLocation);
    EXPECT_EQ(failureOf(VisualAutomation::foreground("com.example.impostor")), unavailableMessage);
    EXPECT_EQ(desktop.applications().launchedLocations().size(), 1);
}

TEST_F(Automation, OpensFilesAndFoldersWithTheChosenApplicationOrTheDefault) {
    const QUrl document = QUrl::fromLocalFile(file("notes.txt"));
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    runTask(VisualAutomation::run(action(VisualAction::File{document})));
    runTask(VisualAutomation::run(action(VisualAction::File{folder}, {})));
    runTask(VisualAutomation::run(action(VisualAction::Web{QUrl("https://example.com/a")}, {})));

    const QList<std::pair<QUrl, QString>> withEditor{{document, editorLocation}};
    EXPECT_EQ(desktop.applications().openedWith(), withEditor);
    EXPECT_EQ(desktop.applications().openedUrls(), (QList<QUrl>{folder, QUrl("https://example.com/a")}));
}

TEST_F(Automation, OpensNothingWhenTheFileOrTheApplicationIsGone) {
    EXPECT_EQ(failureOf(VisualAutomation::run(action(VisualAction::File{QUrl::fromLocalFile(dir.filePath("gone"))}))),
              "The file moved or is unavailable. Choose it again in Action Builder.");
    desktop.applications().install("com.example.impostor", editorLocation);
    EXPECT_EQ(failureOf(VisualAutomation::run(
                  action(VisualAction::Web{QUrl("https://example.com")}, QStringLiteral("com.example.impostor")))),
              unavailableMessage);
    EXPECT_TRUE(desktop.applications().openedWith().isEmpty());
    EXPECT_TRUE(desktop.applications().openedUrls().isEmpty());
}

TEST_F(Automation, ReportsRefusedOpens) {
    desktop.applications().setOpenWithFailure(QStringLiteral("The file is locked."));
    EXPECT_EQ(failureOf(VisualAutomation::open(QUrl("https://example.com"), editorID)),
              "The selected app could not open this item. Check the address, file, or app choice. The file is locked.");
    desktop.applications().setOpenUrlFailure(QStringLiteral("No handler."));
    EXPECT_EQ(failureOf(VisualAutomation::open(QUrl("https://example.com"), {})),
              "The desktop could not open this item.");
    CancellationToken cancelled;
    cancelled.cancel();
    desktop.applications().setOpenUrlFailure(std::nullopt);
    EXPECT_EQ(failureOf(VisualAutomation::open(QUrl("https://example.com"), {}, cancelled)), "cancelled");
    EXPECT_TRUE(desktop.applications().openedUrls().size() == 1);
}

TEST_F(Automation, AFailedOpenIsToldInTheOpenersWords) {
    const QString opener = QStringLiteral("xdg-open: no method available for opening 'https://example.com'");
    desktop.applications().setOpenerFailure(opener);
    EXPECT_EQ(failureOf(VisualAutomation::open(QUrl("https://example.com"), {})), opener);
    desktop.applications().setOpenerFailure(std::nullopt);
    EXPECT_EQ(failureOf(VisualAutomation::open(QUrl("https://example.com"), {})), "");
}

TEST_F(Automation, PressesAMenuItemOfTheTargetThroughTheMenuQueue) {
    const auto editor = desktop.applications().addRunning(editorID);
    desktop.applications().setFrontmost(editor);
    desktop.accessibility().menuBar(editor->processIdentifier())->addMenu("File")->addItem("Save");

    runTask(VisualAutomation::run(action(VisualAction::Menu{{"File", "Save"}})));
    EXPECT_EQ(desktop.accessibility().pressedTitles(), QStringList{"Save"});
    EXPECT_EQ(desktop.accessibility().messagingTimeout(), MenuAutomation::messagingTimeout);

    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(failureOf(MenuAutomation::press({"File", "Save"}, editor->processIdentifier(), cancelled)), "cancelled");
    EXPECT_EQ(desktop.accessibility().pressedTitles().size(), 1);
}

TEST_F(Automation, ReportsOutcomesAsTheCueShowsThem) {
    desktop.applications().setLaunchFailure(QStringLiteral("The application is damaged."));
    EXPECT_EQ(runTask(VisualAutomation::perform(action(VisualAction::OpenApp{}))), "The application is damaged.");
    EXPECT_EQ(runTask(VisualAutomation::perform(action(VisualAction::OpenApp{}, {}))),
              "Choose an installed application.");
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(runTask(VisualAutomation::perform(action(VisualAction::Web{QUrl("https://example.com")}, {}), cancelled)),
              "The action was cancelled.");
    EXPECT_EQ(runTask(VisualAutomation::perform(action(VisualAction::Web{QUrl("https://example.com")}, {}))),
              std::nullopt);
}

TEST_F(Automation, IsTheModelsDefaultForGuidedActions) {
    const auto editor = desktop.applications().addRunning(editorID);
    VarnelModel model(desktop.keyValueStore());
    model.testVisualAction(shortcut(1, 0x100000));
    ASSERT_TRUE(waitUntil([&] { return !model.isActionBusy(); }));
    EXPECT_EQ(model.log().front().text, "Completed Test · Test.");
    const QList<PostedKey> expected{{editor->processIdentifier(), 1, true, 0x100000},
                                    {editor->processIdentifier(), 1, false, 0x100000}};
    EXPECT_EQ(desktop.syntheticKeyboard().posted(), expected);

    desktop.syntheticKeyboard().setMayPostEvents(false);
    model.testVisualAction(shortcut(1, 0x100000));
    ASSERT_TRUE(waitUntil([&] { return !model.isActionBusy() && model.log().size() == 4; }));
    EXPECT_EQ(model.log().front().text, "Test · Test failed · " + noKeysMessage);
    EXPECT_EQ(desktop.syntheticKeyboard().posted().size(), 2);
}
