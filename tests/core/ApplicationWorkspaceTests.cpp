#include "VarnelCore/ApplicationWorkspace.hpp"
#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/VarnelSettings.hpp"
#include "support/CaseName.hpp"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
const QString spotifyID = QStringLiteral("com.spotify.client");
const QString keynoteID = QStringLiteral("libreoffice-impress");

const WorkspacePreset& preset(const QString& bundleID) {
    for (const WorkspacePreset& p : WorkspacePreset::all()) {
        if (p.bundleID == bundleID)
            return p;
    }
    throw std::logic_error("no preset");
}

VarnelSettings documentWith(QList<Mapping> mappings) {
    VarnelSettings settings;
    settings.mappings = std::move(mappings);
    return settings;
}

QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}
} // namespace

TEST(ApplicationWorkspace, IncludeKeepsAnExistingEntryAndUnhidesIt) {
    ApplicationWorkspace workspace;
    workspace.toggleFavorite(spotifyID, QStringLiteral("Spotify"));
    workspace.hidden.insert(spotifyID); // only a hand-edited document holds both
    workspace.include(spotifyID, QStringLiteral("Other name"));
    EXPECT_EQ(workspace.applications.value(spotifyID), (ApplicationWorkspace::Application{"Spotify", true}));
    EXPECT_FALSE(workspace.hidden.contains(spotifyID));
}

TEST(ApplicationWorkspace, RemoveHidesEvenWhatWasNeverAdded) {
    ApplicationWorkspace workspace;
    workspace.remove(keynoteID);
    EXPECT_TRUE(workspace.applications.isEmpty());
    EXPECT_TRUE(workspace.hidden.contains(keynoteID));
}

TEST(ApplicationWorkspace, IncludeAfterRemoveBringsItBackAsNonFavoriteUnderTheNewName) {
    ApplicationWorkspace workspace;
    workspace.toggleFavorite(keynoteID, QStringLiteral("Keynote"));
    workspace.remove(keynoteID);
    workspace.include(keynoteID, QStringLiteral("Keynote 14"));
    EXPECT_EQ(workspace.applications.value(keynoteID), (ApplicationWorkspace::Application{"Keynote 14", false}));
    EXPECT_TRUE(workspace.hidden.isEmpty());
}

TEST(ApplicationWorkspace, ToggleFavoriteAddsAnAbsentApplicationAsFavoriteAndFlipsBack) {
    ApplicationWorkspace workspace;
    workspace.hidden.insert(spotifyID);
    workspace.toggleFavorite(spotifyID, QStringLiteral("Spotify"));
    EXPECT_TRUE(workspace.applications.value(spotifyID).favorite);
    EXPECT_FALSE(workspace.hidden.contains(spotifyID));
    workspace.toggleFavorite(spotifyID, QStringLiteral("Spotify"));
    ASSERT_TRUE(workspace.applications.contains(spotifyID));
    EXPECT_FALSE(workspace.applications.value(spotifyID).favorite);
}

TEST(ApplicationWorkspace, RoundTripsThroughJsonWithHiddenWrittenSorted) {
    ApplicationWorkspace workspace;
    workspace.include(spotifyID, QStringLiteral("Spotify"));
    workspace.toggleFavorite(keynoteID, QStringLiteral("Keynote"));
    workspace.remove(QStringLiteral("org.b"));
    workspace.remove(QStringLiteral("org.a"));
    const QJsonObject json = workspace.toJson();
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact),
              R"({"applications":{"com.spotify.client":{"favorite":false,"name":"Spotify"},)"
              R"("libreoffice-impress":{"favorite":true,"name":"Keynote"}},"hidden":["org.a","org.b"]})");
    EXPECT_EQ(ApplicationWorkspace::fromJson(json), workspace);
}

class WorkspaceDecoding : public ::testing::TestWithParam<const char*> {};

TEST_P(WorkspaceDecoding, RefusesAMalformedWorkspace) {
    EXPECT_THROW(ApplicationWorkspace::fromJson(parse(GetParam())), DecodingError);
}

INSTANTIATE_TEST_SUITE_P(ApplicationWorkspace, WorkspaceDecoding,
                         ::testing::Values(R"({"applications":{}})", R"({"hidden":[]})",
                                           R"({"applications":{"a":{"name":"A"}},"hidden":[]})",
                                           R"({"applications":{"a":{"favorite":true}},"hidden":[]})",
                                           R"({"applications":{"a":{"name":1,"favorite":true}},"hidden":[]})",
                                           R"({"applications":{"a":true},"hidden":[]})",
                                           R"({"applications":[],"hidden":[]})", R"({"applications":{},"hidden":[1]})",
                                           R"({"applications":{},"hidden":"a"})"),
                         [](const auto& info) { return caseName(QString::fromUtf8(info.param)); });

TEST(WorkspacePreset, AllHoldsSpotifyThenKeynoteWithTheExampleTemplates) {
    const auto& all = WorkspacePreset::all();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].bundleID, spotifyID);
    EXPECT_EQ(all[0].name, QStringLiteral("Spotify"));
    EXPECT_EQ(all[1].bundleID, keynoteID);
    EXPECT_EQ(all[1].name, QStringLiteral("LibreOffice Impress"));
    QList<std::pair<QString, Action>> spotify, keynote;
    for (const Mapping& m : all[0].templates)
        spotify.append({m.address, m.action});
    for (const Mapping& m : all[1].templates)
        keynote.append({m.address, m.action});
    EXPECT_EQ(spotify, (QList<std::pair<QString, Action>>{{"/spotify/play", Action::spotifyPlay},
                                                          {"/spotify/pause", Action::spotifyPause}}));
    EXPECT_EQ(keynote, (QList<std::pair<QString, Action>>{{"/keynote/start", Action::keynoteStart},
                                                          {"/keynote/stop", Action::keynoteStop},
                                                          {"/keynote/next", Action::keynoteNext},
                                                          {"/keynote/previous", Action::keynotePrevious},
                                                          {"/keynote/goto", Action::keynoteGoto}}));
}

TEST(WorkspacePreset, AddsNothingToTheDefaultDocument) {
    for (const WorkspacePreset& p : WorkspacePreset::all()) {
        VarnelSettings settings;
        EXPECT_EQ(p.addMissing(settings), (WorkspacePreset::Outcome{0, 0})) << p.name.toStdString();
        EXPECT_EQ(settings, VarnelSettings());
    }
}

TEST(WorkspacePreset, SkipsAnActionInUseEvenWhenDisabledAndGivesGoToSlideAFixedSlide) {
    Mapping start(QStringLiteral("/elsewhere"), Action::keynoteStart);
    start.setEnabled(false);
    VarnelSettings settings = documentWith({start});
    EXPECT_EQ(preset(keynoteID).addMissing(settings), (WorkspacePreset::Outcome{4, 0}));
    ASSERT_EQ(settings.mappings.size(), 5);
    QSet<QUuid> ids{start.id};
    for (qsizetype i = 1; i < settings.mappings.size(); ++i) {
        const Mapping& added = settings.mappings[i];
        EXPECT_FALSE(ids.contains(added.id)) << "fresh ids";
        ids.insert(added.id);
        EXPECT_TRUE(added.shortcut.isEmpty());
        EXPECT_FALSE(added.fadeTenths || added.displayName || added.spotifyContent || added.presentationPath ||
                     added.presentationBookmark || added.disabled);
        EXPECT_EQ(added.fixedSlide, added.action == Action::keynoteGoto ? std::optional<QString>("1") : std::nullopt);
    }
    EXPECT_EQ(settings.mappings.last().action, Action::keynoteGoto);
}

TEST(WorkspacePreset, CountsAnAddressUsedByAnyListAsAConflict) {
    VarnelSettings settings = documentWith({});
    VisualAction guided(QStringLiteral("Front"), QStringLiteral("/spotify/play"), spotifyID, VisualAction::OpenApp{});
    settings.setVisualActions({guided});
    SequenceMapping sequence;
    sequence.address = QStringLiteral("/spotify/pause");
    settings.setSequences({sequence});
    EXPECT_EQ(preset(spotifyID).addMissing(settings), (WorkspacePreset::Outcome{0, 2}));
    EXPECT_TRUE(settings.mappings.isEmpty());

    VarnelSettings scripted = documentWith({});
    LocalAction script;
    script.setAddress(QStringLiteral("/keynote/next"));
    scripted.setLocalActions({script});
    EXPECT_EQ(preset(keynoteID).addMissing(scripted), (WorkspacePreset::Outcome{4, 1}));
}

TEST(WorkspacePreset, CountsTheMappingLimitLive) {
    QList<Mapping> filler;
    for (int i = 0; i < 127; ++i)
        filler.append(Mapping(QStringLiteral("/fill/%1").arg(i), Action::shortcut, QStringLiteral("s")));
    VarnelSettings almostFull = documentWith(filler);
    EXPECT_EQ(preset(spotifyID).addMissing(almostFull), (WorkspacePreset::Outcome{1, 1}));
    EXPECT_EQ(almostFull.mappings.size(), 128);

    VarnelSettings full = documentWith(filler);
    full.mappings.append(Mapping(QStringLiteral("/fill/last"), Action::shortcut, QStringLiteral("s")));
    EXPECT_EQ(preset(keynoteID).addMissing(full), (WorkspacePreset::Outcome{0, 5}));
}
