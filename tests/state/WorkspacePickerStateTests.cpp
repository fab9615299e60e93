#include "state/MappingsStateFixture.hpp"

#include "Pages/Mappings/State/WorkspacePickerState.hpp"

#include <QDir>
#include <QTemporaryDir>

using namespace MappingsFixture;

namespace {

AutomationApp app(const QString& name, const QString& bundleID,
                  const QString& folder = QStringLiteral("/Applications")) {
    return AutomationApp{
        QUrl::fromLocalFile(folder + QLatin1Char('/') + name + QStringLiteral(".app")), name, bundleID, {}};
}

QStringList names(const QList<AutomationApp>& apps) {
    QStringList names;
    for (const auto& a : apps)
        names.append(a.name);
    return names;
}

const WorkspacePreset& presetOf(const QString& bundleID) {
    for (const auto& preset : WorkspacePreset::all()) {
        if (preset.bundleID == bundleID)
            return preset;
    }
    throw std::runtime_error("no preset");
}

QStringList addresses(const QList<Mapping>& mappings) {
    QStringList addresses;
    for (const auto& mapping : mappings)
        addresses.append(mapping.address);
    return addresses;
}

} // namespace

TEST(WorkspacePicker, ListsApplicationsOutsideSystemFirstEachInNaturalOrder) {
    const auto sorted = WorkspacePickerState::sorted({app("Notes", "n", "/System/Applications"), app("Zoom 10", "z10"),
                                                      app("zoom 9", "z9", "/home/me/Applications"),
                                                      app("Automator", "a", "/System/Applications")});
    EXPECT_EQ(names(sorted), (QStringList{"zoom 9", "Zoom 10", "Automator", "Notes"}));
}

TEST(WorkspacePicker, LeavesOutVisibleApplicationsAndKeepsNamesHoldingEveryWord) {
    WorkspacePickerState picker({QStringLiteral("visible")}, emptySettings());
    EXPECT_TRUE(picker.isLoading());
    picker.setApps({app("Photo Editor", "p"), app("Éditeur Photo", "e"), app("Shown", "visible"),
                    app("Spotify", spotifyID), app("Photos", "ps")});
    EXPECT_FALSE(picker.isLoading());
    EXPECT_EQ(names(picker.filtered()), (QStringList{"Éditeur Photo", "Photo Editor", "Photos", "Spotify"}));
    picker.setQuery(QStringLiteral("EDIT  photo"));
    EXPECT_EQ(names(picker.filtered()), (QStringList{"Éditeur Photo", "Photo Editor"}));
    picker.setQuery(QStringLiteral(" "));
    EXPECT_EQ(names(picker.presetApplications()), QStringList{"Spotify"});
    EXPECT_EQ(names(picker.otherApplications()), (QStringList{"Éditeur Photo", "Photo Editor", "Photos"}));
}

TEST(WorkspacePicker, PreviewsWhatThePresetWouldAddWithoutTouchingTheSettings) {
    VarnelSettings settings = emptySettings();
    settings.mappings = {standard(QStringLiteral("/keynote/next"), Action::keynoteNext)};
    WorkspacePickerState picker({}, settings);
    const auto keynote = picker.preview(presetOf(keynoteID));
    EXPECT_EQ(addresses(keynote),
              (QStringList{"/keynote/start", "/keynote/stop", "/keynote/previous", "/keynote/goto"}));
    EXPECT_TRUE(WorkspacePickerState::previewStartsAtFixedSlide(keynote));
    EXPECT_FALSE(WorkspacePickerState::previewStartsAtFixedSlide(picker.preview(presetOf(spotifyID))));

    settings.mappings = Mapping::examples();
    WorkspacePickerState full({}, settings);
    EXPECT_TRUE(full.preview(presetOf(spotifyID)).isEmpty());
}

TEST(WorkspacePicker, OffersTheAddButtonsOnlyForAShownSelection) {
    VarnelSettings settings = emptySettings();
    settings.mappings = Mapping::examples(); // every preset action is mapped
    WorkspacePickerState picker({}, settings);
    const auto spotify = app("Spotify", spotifyID);
    picker.setApps({spotify, app("Other", "o")});
    picker.setSelected(spotify);
    EXPECT_TRUE(picker.canAddEmpty());
    EXPECT_TRUE(picker.showsAddWithPresets());
    EXPECT_FALSE(picker.canAddWithPresets());

    picker.setQuery(QStringLiteral("other"));
    EXPECT_FALSE(picker.canAddEmpty());
    EXPECT_FALSE(picker.showsAddWithPresets());
    EXPECT_EQ(picker.selected(), spotify); // kept, only hidden
    picker.setSelected(app("Other", "o"));
    EXPECT_TRUE(picker.canAddEmpty());
    EXPECT_FALSE(picker.showsAddWithPresets());
}

TEST(WorkspacePicker, AFailedAddShowsItsSentenceAndKeepsTheSelection) {
    WorkspacePickerState picker({}, emptySettings());
    const auto spotify = app("Spotify", spotifyID);
    picker.setApps({spotify});
    picker.setSelected(spotify);
    QStringList calls;
    picker.add(
        [&](const AutomationApp& added, const std::optional<WorkspacePreset>& preset) {
            calls.append(added.name + (preset ? QStringLiteral(" with ") + preset->name : QString()));
            throw InvalidSettings(QStringLiteral("Could not save."));
        },
        true);
    picker.add([&](const AutomationApp& added, const auto&) { calls.append(added.name); }, false);
    EXPECT_EQ(calls, (QStringList{"Spotify with Spotify", "Spotify"}));
    EXPECT_EQ(picker.error(), "Could not save."); // only a later failure replaces it
    EXPECT_EQ(picker.selected(), spotify);
}

TEST(WorkspacePicker, DiscoveryDeliversOnceAndALatePickerDropsIt) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Empty.app")));
    WorkspacePickerState picker({}, emptySettings());
    picker.startDiscovery({root.path()});
    EXPECT_TRUE(waitUntil([&] { return !picker.isLoading(); }));
    EXPECT_TRUE(picker.apps().isEmpty()); // a folder without an identifier is no application

    auto closing = std::make_unique<WorkspacePickerState>(QSet<QString>{}, emptySettings());
    closing->startDiscovery({root.path()});
    closing.reset();
    drainMainThread();
}
