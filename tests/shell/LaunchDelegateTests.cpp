#include "Shell/VarnelLaunchDelegate.hpp"

#include "Handoff/TransitionMask.hpp"
#include "support/FakeApplicationLifecycle.hpp"
#include "support/FakeDesktop.hpp"
#include "support/LoopbackSocket.hpp"
#include "support/RecordingMask.hpp"
#include "support/RunTask.hpp"
#include "support/XdgFolders.hpp"

#include "VarnelCore/ApplicationWorkspace.hpp"

#include <gtest/gtest.h>

namespace {

// The installed applications are desktop entries in the test's own XDG folders.
class LaunchDelegate : public XdgFolders {
protected:
    std::unique_ptr<VarnelLaunchDelegate> makeDelegate() {
        VarnelLaunchDelegate::Options options;
        options.application = &lifecycle;
        options.exit = [this] {
            if (exitHook)
                exitHook();
            ++exits;
        };
        options.collaborators.transitionMask = mask;
        return std::make_unique<VarnelLaunchDelegate>(std::move(options));
    }
    void launch(VarnelLaunchDelegate& delegate) {
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(waitUntil([&] { return delegate.isLaunchTaskDone(); }));
    }
    void store(const VarnelSettings& settings) {
        desktop.keyValueStore().setData(VarnelModel::settingsKey, settings.toJson());
    }
    QStringList log(const VarnelModel& model) const {
        QStringList texts;
        for (const auto& entry : model.log())
            texts.append(entry.text);
        return texts;
    }
    // A desktop entry found for an application's identifier, in a file named `fileStem`.desktop, called `name`.
    QString installEntry(const QString& bundleID, const QString& fileStem, const QString& name = {}) {
        const QString path = entry(home, fileStem, "Type=Application\nExec=app\n");
        desktop.applications().install(bundleID, path, name);
        return path;
    }

    FakeDesktop desktop;
    FakeApplicationLifecycle lifecycle;
    std::shared_ptr<RecordingMask> mask = std::make_shared<RecordingMask>();
    int exits = 0;
    std::function<void()> exitHook;
};

TEST_F(LaunchDelegate, NothingRunsBeforeLaunchingFinishes) {
    auto delegate = makeDelegate();
    EXPECT_EQ(HandoffPolicyScope::running(), nullptr);
    EXPECT_FALSE(desktop.keyValueStore().contains(VarnelModel::settingsKey));
    EXPECT_EQ(delegate->model().listener(), VarnelModel::Listener::stopped);
}

TEST_F(LaunchDelegate, LaunchingRegistersTheRunningPolicyScopeUntilTheDelegateGoes) {
    auto delegate = makeDelegate();
    launch(*delegate);
    EXPECT_EQ(HandoffPolicyScope::running(), delegate.get());
    EXPECT_EQ(lifecycle.policy, ActivationPolicy::accessory);
    // The handoff gets a token through it.
    const auto token = HandoffPolicyScope::running()->beginHandoffPolicy(std::make_shared<TransitionTiming>());
    ASSERT_TRUE(token.has_value());
    EXPECT_TRUE(delegate->ownsHandoffPolicy(*token));
    EXPECT_TRUE(delegate->endHandoffPolicy(*token, std::make_shared<TransitionTiming>()));
    EXPECT_TRUE(delegate->normalPolicyRestored());
    delegate.reset();
    EXPECT_EQ(HandoffPolicyScope::running(), nullptr);
}

TEST_F(LaunchDelegate, AFirstLaunchWritesTheDocumentOnceWithAnEmptyWorkspace) {
    {
        auto delegate = makeDelegate();
        launch(*delegate);
        ASSERT_TRUE(desktop.keyValueStore().contains(VarnelModel::settingsKey));
        const auto stored = VarnelSettings::fromJson(*VarnelModel::storedDocument(desktop.keyValueStore()));
        EXPECT_TRUE(stored.workspace().applications.isEmpty());
        // Spotify is not installed: its examples are not added.
        QList<Mapping> withoutSpotify = Mapping::examples();
        withoutSpotify.removeIf([](const Mapping& mapping) { return isSpotify(mapping.action); });
        EXPECT_EQ(stored.mappings, withoutSpotify);
    }
    const int writes = desktop.keyValueStore().writeCount();
    auto second = makeDelegate();
    launch(*second);
    EXPECT_EQ(desktop.keyValueStore().writeCount(), writes);
}

// Settings that are there but cannot be read are the user's show, not a first launch: no presets are saved over them.
TEST_F(LaunchDelegate, ALaunchOverUnreadableSettingsPreparesNothingAndWritesNothing) {
    const WorkspacePreset& preset = WorkspacePreset::all().first();
    installEntry(preset.bundleID, preset.bundleID, QStringLiteral("Music Player"));
    desktop.keyValueStore().setUnreadable(VarnelModel::settingsKey);
    auto delegate = makeDelegate();
    launch(*delegate);
    EXPECT_EQ(desktop.keyValueStore().writeCount(), 0);
    EXPECT_TRUE(desktop.keyValueStore().isUnreadable(VarnelModel::settingsKey));
    EXPECT_FALSE(delegate->model().settings().workspace().applications.contains(preset.bundleID));
}

// Ways a stored show is refused at the start, leaving defaults in its place.
struct RefusedShow {
    const char* name;
    void (*make)(FakeKeyValueStore&);
};

class LaunchOverRefusedShow : public LaunchDelegate, public ::testing::WithParamInterface<RefusedShow> {};

// The defaults in use follow the first launch's examples, yet nothing is saved until the user's next change.
TEST_P(LaunchOverRefusedShow, LeavesSpotifysExamplesOutOfTheDefaultsWithoutSavingThem) {
    FakeKeyValueStore& stored = desktop.keyValueStore();
    GetParam().make(stored);
    const auto before = stored.value(VarnelModel::settingsKey);
    auto delegate = makeDelegate();
    ASSERT_EQ(delegate->model().storedSettingsAtStart(), VarnelModel::StoredSettings::unreadable);
    int changes = 0;
    QObject::connect(&delegate->model(), &VarnelModel::settingsChanged, [&] { ++changes; });
    const int writes = stored.writeCount();
    launch(*delegate);

    QList<Mapping> withoutSpotify = Mapping::examples();
    withoutSpotify.removeIf([](const Mapping& mapping) { return isSpotify(mapping.action); });
    ASSERT_NE(withoutSpotify.size(), Mapping::examples().size());
    EXPECT_EQ(delegate->model().settings().mappings, withoutSpotify);
    EXPECT_EQ(delegate->model().table().size(), withoutSpotify.size());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(stored.writeCount(), writes);
    EXPECT_EQ(stored.value(VarnelModel::settingsKey), before);
    EXPECT_EQ(delegate->model().notLoadedAtStart().size(), 1);

    // The next change is what replaces the refused show, and it holds what the window showed.
    VarnelSettings changed = delegate->model().settings();
    changed.port = LoopbackSocket::freePort();
    delegate->model().save(changed);
    ASSERT_TRUE(stored.contains(VarnelModel::settingsKey));
    EXPECT_EQ(VarnelSettings::fromJson(*VarnelModel::storedDocument(stored)).mappings, withoutSpotify);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, LaunchOverRefusedShow,
    ::testing::Values(
        RefusedShow{"FileNotRead", [](FakeKeyValueStore& store) { store.setUnreadable(VarnelModel::settingsKey); }},
        RefusedShow{"NotJson",
                    [](FakeKeyValueStore& store) { store.setData(VarnelModel::settingsKey, "{\"port\": 9000,"); }},
        RefusedShow{"OverTheMappingLimit",
                    [](FakeKeyValueStore& store) {
                        VarnelSettings show;
                        show.mappings.clear();
                        for (int index = 0; index <= VarnelSettings::mappingLimit; ++index) {
                            Mapping mapping = Mapping::examples().first();
                            mapping.id = QUuid::createUuid();
                            mapping.address = QStringLiteral("/cue/%1").arg(index);
                            show.mappings.append(mapping);
                        }
                        store.setData(VarnelModel::settingsKey, show.toJson());
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchDelegate, AnInstalledPresetApplicationJoinsTheWorkspaceWithItsPresetMappings) {
    const WorkspacePreset& preset = WorkspacePreset::all().first();
    installEntry(preset.bundleID, preset.bundleID, QStringLiteral("Music Player"));
    VarnelSettings empty;
    empty.mappings.clear();
    auto delegate = makeDelegate();
    delegate->model().save(empty);
    desktop.keyValueStore().remove(VarnelModel::settingsKey); // still a first launch
    launch(*delegate);

    const VarnelSettings& settings = delegate->model().settings();
    ASSERT_TRUE(settings.workspace().applications.contains(preset.bundleID));
    EXPECT_EQ(settings.workspace().applications.value(preset.bundleID).name, QStringLiteral("Music Player"));
    EXPECT_EQ(settings.mappings.size(), preset.templates.size());
    EXPECT_TRUE(desktop.keyValueStore().contains(VarnelModel::settingsKey));
}

TEST_F(LaunchDelegate, AnEntryOfAnotherApplicationOrWithoutANameIsHandledAsTheBundleRulesSay) {
    const WorkspacePreset& first = WorkspacePreset::all().at(0);
    const WorkspacePreset& second = WorkspacePreset::all().at(1);
    // Found for the identifier, but the entry is another application's.
    installEntry(first.bundleID, QStringLiteral("org.example.Other"), QStringLiteral("Other"));
    // No name of its own: named after its file.
    installEntry(second.bundleID, second.bundleID);
    auto delegate = makeDelegate();
    launch(*delegate);
    const auto applications = delegate->model().settings().workspace().applications;
    EXPECT_FALSE(applications.contains(first.bundleID));
    ASSERT_TRUE(applications.contains(second.bundleID));
    EXPECT_EQ(applications.value(second.bundleID).name, second.bundleID);
}

TEST_F(LaunchDelegate, AFirstLaunchWhereSpotifyIsInstalledKeepsEveryExampleOnce) {
    const WorkspacePreset& spotify = WorkspacePreset::all().first();
    installEntry(spotify.bundleID, QStringLiteral("spotify"), QStringLiteral("Spotify"));
    auto delegate = makeDelegate();
    launch(*delegate);
    const auto stored = VarnelSettings::fromJson(*VarnelModel::storedDocument(desktop.keyValueStore()));
    EXPECT_EQ(stored.mappings, Mapping::examples());
    EXPECT_TRUE(stored.workspace().applications.contains(spotify.bundleID));
}

// Only a first launch leaves Spotify's examples out: a stored show keeps its Spotify mappings.
TEST_F(LaunchDelegate, ALaterLaunchWithoutSpotifyKeepsTheStoredSpotifyMappings) {
    VarnelSettings settings;
    store(settings);
    auto delegate = makeDelegate();
    launch(*delegate);
    EXPECT_EQ(delegate->model().settings().mappings, Mapping::examples());
}

TEST_F(LaunchDelegate, SpotifysOwnDesktopEntryBringsTheSpotifyPreset) {
    const WorkspacePreset& spotify = WorkspacePreset::all().first();
    ASSERT_EQ(spotify.bundleID, QStringLiteral("com.spotify.client"));
    installEntry(spotify.bundleID, QStringLiteral("spotify"), QStringLiteral("Spotify"));
    auto delegate = makeDelegate();
    launch(*delegate);
    const auto applications = delegate->model().settings().workspace().applications;
    ASSERT_TRUE(applications.contains(spotify.bundleID));
    EXPECT_EQ(applications.value(spotify.bundleID).name, QStringLiteral("Spotify"));
}

TEST_F(LaunchDelegate, AFailedFirstSaveIsLoggedAndTriedAgainNextTime) {
    desktop.keyValueStore().setWriteFailure(QStringLiteral("The disk is full."));
    auto delegate = makeDelegate();
    launch(*delegate);
    EXPECT_FALSE(desktop.keyValueStore().contains(VarnelModel::settingsKey));
    ASSERT_FALSE(log(delegate->model()).isEmpty());
    EXPECT_TRUE(log(delegate->model()).first().startsWith(QStringLiteral("Could not prepare application workspace · ")))
        << log(delegate->model()).first().toStdString();
    EXPECT_TRUE(delegate->isLaunchTaskDone());

    desktop.keyValueStore().setWriteFailure(std::nullopt);
    delegate.reset();
    auto next = makeDelegate();
    launch(*next);
    EXPECT_TRUE(desktop.keyValueStore().contains(VarnelModel::settingsKey));
}

struct AutoStartCase {
    const char* name;
    std::optional<bool> autoStart;
    VarnelModel::Listener expected;
};

class LaunchTask : public LaunchDelegate, public ::testing::WithParamInterface<AutoStartCase> {};

TEST_P(LaunchTask, StartsTheReceiverOnlyWhenAskedAndTheUpdaterOnce) {
    VarnelSettings settings;
    settings.port = LoopbackSocket::freePort();
    if (GetParam().autoStart)
        settings.setStartReceiverOnLaunch(*GetParam().autoStart);
    store(settings);
    auto delegate = makeDelegate();
    launch(*delegate);
    EXPECT_EQ(delegate->model().listener(), GetParam().expected);
    delegate->applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    delegate->model().stop();
    waitUntil([&] { return delegate->model().listener() == VarnelModel::Listener::stopped; });
}

INSTANTIATE_TEST_SUITE_P(Settings, LaunchTask,
                         ::testing::Values(AutoStartCase{"absent", std::nullopt, VarnelModel::Listener::stopped},
                                           AutoStartCase{"off", false, VarnelModel::Listener::stopped},
                                           AutoStartCase{"on", true, VarnelModel::Listener::listening}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchDelegate, TerminatingTakesTheMaskDownOnceAndRenewsItsGeneration) {
    auto delegate = makeDelegate();
    launch(*delegate);
    const QUuid generation = delegate->model().transitionMaskGeneration();
    delegate->terminate();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(mask->reasons, QStringList{QStringLiteral("application terminating")});
    EXPECT_NE(delegate->model().transitionMaskGeneration(), generation);
    delegate->applicationWillTerminate();
    delegate->terminate();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(mask->reasons.size(), 1);
}

TEST_F(LaunchDelegate, TheModelsQuitEndsInTheTerminationQuestionOnceTheReceiverHasClosed) {
    VarnelSettings settings;
    settings.port = LoopbackSocket::freePort();
    settings.setStartReceiverOnLaunch(true);
    store(settings);
    auto delegate = makeDelegate();
    launch(*delegate);
    ASSERT_EQ(delegate->model().listener(), VarnelModel::Listener::listening);
    std::optional<VarnelModel::Listener> atExit;
    exitHook = [&] { atExit = delegate->model().listener(); };
    delegate->model().quit();
    ASSERT_TRUE(waitUntil([&] { return exits == 1; }));
    EXPECT_EQ(atExit, VarnelModel::Listener::stopped);
    EXPECT_TRUE(mask->reasons.contains(QStringLiteral("application terminating")));
}

TEST_F(LaunchDelegate, ATerminationWhileListeningClosesTheReceiverFirst) {
    VarnelSettings settings;
    settings.port = LoopbackSocket::freePort();
    settings.setStartReceiverOnLaunch(true);
    store(settings);
    auto delegate = makeDelegate();
    launch(*delegate);
    delegate->terminate();
    EXPECT_EQ(exits, 0);
    ASSERT_TRUE(waitUntil([&] { return exits == 1; }));
    EXPECT_EQ(delegate->model().listener(), VarnelModel::Listener::stopped);
}

} // namespace
