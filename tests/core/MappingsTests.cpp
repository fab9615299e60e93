#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/Mappings.hpp"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

// Readable failures.
void PrintTo(const ActionRequest& request, std::ostream* out) {
    if (const auto* command = std::get_if<Command>(&request)) {
        *out << command->executable.toStdString();
        for (const auto& argument : command->arguments)
            *out << " [" << argument.toStdString() << "]";
    } else if (const auto* spotify = std::get_if<SpotifyRequest>(&request)) {
        *out << "spotify " << int(spotify->kind) << ' ' << spotify->uri.toStdString();
    } else {
        const auto& presenter = std::get<PresenterRequest>(request);
        *out << "presenter " << int(presenter.kind) << ' ' << presenter.slide << ' ' << presenter.path.toStdString();
    }
}

namespace {

using Kind = PresenterRequest::Kind;

ActionRequest presenter(Kind kind, qint32 slide = 0, QString path = {}) {
    return PresenterRequest{.kind = kind, .slide = slide, .path = std::move(path)};
}

ActionRequest spotify(SpotifyRequest::Kind kind, QString uri = {}) {
    return SpotifyRequest{.kind = kind, .uri = std::move(uri)};
}

Mapping goTo(std::optional<QString> fixedSlide) {
    return Mapping(QStringLiteral("/keynote/goto"), Action::keynoteGoto, {}, std::move(fixedSlide));
}

Mapping specific(Action action, std::optional<QString> content) {
    Mapping mapping(QStringLiteral("/specific"), action);
    mapping.spotifyContent = std::move(content);
    return mapping;
}

Mapping presentation(const QString& path) {
    Mapping mapping(QStringLiteral("/keynote/deck"), Action::keynotePresentation);
    mapping.presentationPath = path;
    return mapping;
}

Mapping decode(const QByteArray& json) {
    return Mapping::fromJson(QJsonDocument::fromJson(json).object());
}

QByteArray encode(const Mapping& mapping) {
    return QJsonDocument(mapping.toJson()).toJson(QJsonDocument::Compact);
}

} // namespace

struct RequestCase {
    const char* name;
    Action action;
    std::optional<qint32> slide;
    bool waitForKeynoteExit;
    std::optional<ActionRequest> request;
};

class ActionRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ActionRequests, AreTypedWhereTheActionIsRead) {
    const auto& c = GetParam();
    EXPECT_EQ(request(c.action, QString(), c.slide, c.waitForKeynoteExit), c.request);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActionRequests,
    ::testing::Values(
        RequestCase{"play", Action::spotifyPlay, 3, true, spotify(SpotifyRequest::Kind::play)},
        RequestCase{"pause", Action::spotifyPause, std::nullopt, false, spotify(SpotifyRequest::Kind::pause)},
        RequestCase{"start", Action::keynoteStart, 3, true, presenter(Kind::start)},
        RequestCase{"next", Action::keynoteNext, std::nullopt, false, presenter(Kind::next)},
        RequestCase{"previous", Action::keynotePrevious, std::nullopt, false, presenter(Kind::previous)},
        RequestCase{"stop", Action::keynoteStop, std::nullopt, false, presenter(Kind::stop)},
        RequestCase{"stopWaiting", Action::keynoteStop, std::nullopt, true, presenter(Kind::stopAndWait)},
        RequestCase{"compatibilityStop", Action::keynoteStopCompatibility, std::nullopt, false, presenter(Kind::stop)},
        RequestCase{"compatibilityStopWaiting", Action::keynoteStopCompatibility, std::nullopt, true,
                    presenter(Kind::stopAndWait)},
        RequestCase{"goTo", Action::keynoteGoto, 12, false, presenter(Kind::goToSlide, 12)},
        RequestCase{"goToLargest", Action::keynoteGoto, 2147483647, false, presenter(Kind::goToSlide, 2147483647)},
        RequestCase{"goToNoSlide", Action::keynoteGoto, std::nullopt, false, std::nullopt},
        RequestCase{"goToZero", Action::keynoteGoto, 0, false, std::nullopt},
        RequestCase{"goToNegative", Action::keynoteGoto, -4, false, std::nullopt},
        // These need the mapping's own parameters.
        RequestCase{"track", Action::spotifyTrack, 3, true, std::nullopt},
        RequestCase{"playlist", Action::spotifyPlaylist, 3, true, std::nullopt},
        RequestCase{"presentation", Action::keynotePresentation, 3, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShortcutCase {
    const char* name;
    QString shortcut;
    bool builds;
};

class RunShortcut : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(RunShortcut, PassesTheStoredNameAsOneArgument) {
    const auto& c = GetParam();
    const auto built = request(Action::shortcut, c.shortcut, std::nullopt, false);
    if (!c.builds) {
        EXPECT_EQ(built, std::nullopt);
        return;
    }
    const Command expected{QStringLiteral("/usr/bin/shortcuts"),
                           {QStringLiteral("run"), QStringLiteral("--"), c.shortcut}};
    EXPECT_EQ(built, ActionRequest(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunShortcut,
    ::testing::Values(ShortcutCase{"plain", QStringLiteral("Lights Up"), true},
                      ShortcutCase{"untrimmed", QStringLiteral("  Lights Up "), true},
                      ShortcutCase{"dash", QStringLiteral("-e do shell script"), true},
                      ShortcutCase{"quotes", QStringLiteral("say \"hi\" & beep"), true},
                      ShortcutCase{"bytes256", QString(127, QChar(0x00E9)) + QStringLiteral("ab"), true},
                      ShortcutCase{"bytes257", QString(127, QChar(0x00E9)) + QStringLiteral("abc"), false},
                      ShortcutCase{"onlySpaces", QStringLiteral("  \n "), false},
                      ShortcutCase{"empty", QString(), false},
                      ShortcutCase{"nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SlideCase {
    const char* name;
    QString text;
    std::optional<qint32> slide;
};

class SlideNumber : public ::testing::TestWithParam<SlideCase> {};

TEST_P(SlideNumber, ReadsPositive32BitDecimals) {
    EXPECT_EQ(Mapping::slideNumber(GetParam().text), GetParam().slide);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlideNumber,
    ::testing::Values(SlideCase{"plain", QStringLiteral("12"), 12}, SlideCase{"spaced", QStringLiteral(" 12 \n"), 12},
                      SlideCase{"plus", QStringLiteral("+7"), 7}, SlideCase{"leadingZeros", QStringLiteral("007"), 7},
                      SlideCase{"largest", QStringLiteral("2147483647"), 2147483647},
                      SlideCase{"overflow", QStringLiteral("2147483648"), std::nullopt},
                      SlideCase{"hugeOverflow", QStringLiteral("99999999999999999999"), std::nullopt},
                      SlideCase{"zero", QStringLiteral("0"), std::nullopt},
                      SlideCase{"negative", QStringLiteral("-3"), std::nullopt},
                      SlideCase{"signOnly", QStringLiteral("+"), std::nullopt},
                      SlideCase{"twoSigns", QStringLiteral("+-3"), std::nullopt},
                      SlideCase{"twoNumbers", QStringLiteral("1 2"), std::nullopt},
                      SlideCase{"letters", QStringLiteral("five"), std::nullopt},
                      SlideCase{"arabicDigits", QStringLiteral("\u0661"), std::nullopt},
                      SlideCase{"empty", QStringLiteral("  "), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MappingRequest, FixedSlideWinsOverTheMessage) {
    EXPECT_EQ(goTo(QStringLiteral(" 12 ")).request(5, false), presenter(Kind::goToSlide, 12));
    for (const char* unusable : {"0", "-3", "abc", "2147483648", ""})
        EXPECT_EQ(goTo(QString::fromLatin1(unusable)).request(5, false), std::nullopt) << unusable;
}

TEST(MappingRequest, WithoutFixedSlideTheMessageGivesTheSlide) {
    const Mapping mapping = goTo(std::nullopt);
    EXPECT_TRUE(mapping.usesOSCSlide());
    EXPECT_EQ(mapping.request(5, false), presenter(Kind::goToSlide, 5));
    EXPECT_EQ(mapping.request(std::nullopt, false), std::nullopt);
    EXPECT_EQ(mapping.request(0, false), std::nullopt);
    EXPECT_FALSE(goTo(QString()).usesOSCSlide());
}

TEST(MappingRequest, StopPassesTheWaitFlag) {
    const Mapping stop(QStringLiteral("/keynote/stop"), Action::keynoteStop);
    EXPECT_EQ(stop.request(std::nullopt, true), presenter(Kind::stopAndWait));
    EXPECT_EQ(stop.request(std::nullopt, false), presenter(Kind::stop));
}

struct SpotifyCase {
    const char* name;
    Action action;
    QString content;
    std::optional<QString> uri;
};

class SpotifyLink : public ::testing::TestWithParam<SpotifyCase> {};

TEST_P(SpotifyLink, GivesTheCanonicalURI) {
    const auto& c = GetParam();
    EXPECT_EQ(spotifyURI(c.action, c.content), c.uri);
    if (!isSpecificSpotify(c.action))
        return;
    const auto built = specific(c.action, c.content).request(std::nullopt, false);
    if (c.uri)
        EXPECT_EQ(built, spotify(c.action == Action::spotifyTrack ? SpotifyRequest::Kind::track
                                                                  : SpotifyRequest::Kind::playlist,
                                 *c.uri));
    else
        EXPECT_EQ(built, std::nullopt);
}

const QString id22 = QStringLiteral("37i9dQZF1DXcBWIGoYBM5M");
const QString playlistURI = QStringLiteral("spotify:playlist:") + id22;
const QString trackURI = QStringLiteral("spotify:track:") + id22;

INSTANTIATE_TEST_SUITE_P(
    Cases, SpotifyLink,
    ::testing::Values(
        SpotifyCase{"playlistURI", Action::spotifyPlaylist, playlistURI, playlistURI},
        SpotifyCase{"trackURISpaced", Action::spotifyTrack, QStringLiteral(" \n") + trackURI + QStringLiteral(" "),
                    trackURI},
        SpotifyCase{"trackLink", Action::spotifyTrack, QStringLiteral("https://open.spotify.com/track/") + id22,
                    trackURI},
        SpotifyCase{"intlLinkWithQuery", Action::spotifyPlaylist,
                    QStringLiteral("https://open.spotify.com/intl-de/playlist/") + id22 + QStringLiteral("?si=abc#x"),
                    playlistURI},
        SpotifyCase{"upperCaseSchemeAndHost", Action::spotifyPlaylist,
                    QStringLiteral("HTTPS://Open.Spotify.COM/playlist/") + id22, playlistURI},
        SpotifyCase{"trailingSlash", Action::spotifyPlaylist,
                    QStringLiteral("https://open.spotify.com//playlist/") + id22 + QStringLiteral("/"), playlistURI},
        SpotifyCase{"http", Action::spotifyPlaylist, QStringLiteral("http://open.spotify.com/playlist/") + id22,
                    std::nullopt},
        SpotifyCase{"port", Action::spotifyPlaylist, QStringLiteral("https://open.spotify.com:443/playlist/") + id22,
                    std::nullopt},
        SpotifyCase{"emptyPort", Action::spotifyPlaylist, QStringLiteral("https://open.spotify.com:/playlist/") + id22,
                    std::nullopt},
        SpotifyCase{"user", Action::spotifyPlaylist, QStringLiteral("https://me@open.spotify.com/playlist/") + id22,
                    std::nullopt},
        SpotifyCase{"emptyUser", Action::spotifyPlaylist, QStringLiteral("https://@open.spotify.com/playlist/") + id22,
                    std::nullopt},
        SpotifyCase{"otherHost", Action::spotifyPlaylist, QStringLiteral("https://spotify.com/playlist/") + id22,
                    std::nullopt},
        SpotifyCase{"extraPiece", Action::spotifyPlaylist,
                    QStringLiteral("https://open.spotify.com/user/playlist/") + id22, std::nullopt},
        SpotifyCase{"kindCase", Action::spotifyPlaylist, QStringLiteral("https://open.spotify.com/Playlist/") + id22,
                    std::nullopt},
        SpotifyCase{"shortId", Action::spotifyPlaylist, playlistURI.chopped(1), std::nullopt},
        SpotifyCase{"longId", Action::spotifyPlaylist, playlistURI + QStringLiteral("x"), std::nullopt},
        SpotifyCase{"idWithQuote", Action::spotifyPlaylist, playlistURI.chopped(1) + QStringLiteral("\""),
                    std::nullopt},
        SpotifyCase{"capitalPrefix", Action::spotifyPlaylist, QStringLiteral("Spotify:playlist:") + id22, std::nullopt},
        SpotifyCase{"playlistForTrack", Action::spotifyTrack, playlistURI, std::nullopt},
        SpotifyCase{"playlistLinkForTrack", Action::spotifyTrack,
                    QStringLiteral("https://open.spotify.com/playlist/") + id22, std::nullopt},
        SpotifyCase{"notSpecific", Action::spotifyPlay, playlistURI, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MappingRequest, APresentationCarriesItsPathUntouched) {
    const QString path = QStringLiteral("/home/me/Show \"Final\" & more.key");
    EXPECT_EQ(presentation(path).request(std::nullopt, false), presenter(Kind::openAndStart, 0, path));
}

TEST(ContentError, NamesTheMissingParameter) {
    EXPECT_EQ(specific(Action::spotifyTrack, playlistURI).contentError(),
              QStringLiteral("Enter a Spotify track link or URI."));
    EXPECT_EQ(specific(Action::spotifyTrack, std::nullopt).contentError(),
              QStringLiteral("Enter a Spotify track link or URI."));
    EXPECT_EQ(specific(Action::spotifyPlaylist, QStringLiteral("x")).contentError(),
              QStringLiteral("Enter a Spotify playlist link or URI."));
    EXPECT_EQ(specific(Action::spotifyPlaylist, playlistURI).contentError(), std::nullopt);
    EXPECT_EQ(presentation(QStringLiteral("/deck/Show.KEY")).contentError(), std::nullopt);
    EXPECT_EQ(presentation(QStringLiteral("/deck/Show.pdf")).contentError(),
              QStringLiteral("Choose a local presentation (.odp, .pptx, .ppt or .key)."));
    EXPECT_EQ(Mapping(QStringLiteral("/p"), Action::keynotePresentation).contentError(),
              QStringLiteral("Choose a local presentation (.odp, .pptx, .ppt or .key)."));
    EXPECT_EQ(goTo(QStringLiteral("x")).contentError(), std::nullopt);
}

TEST(PresentationURL, FallsBackToTheStoredPath) {
    Mapping mapping = presentation(QStringLiteral("/deck/Show.KEY"));
    mapping.presentationBookmark = QByteArray("opaque bookmark");
    EXPECT_EQ(mapping.presentationURL(), QUrl::fromLocalFile(QStringLiteral("/deck/Show.KEY")));
    EXPECT_EQ(mapping.request(std::nullopt, false), presenter(Kind::openAndStart, 0, QStringLiteral("/deck/Show.KEY")));
    mapping.presentationPath.reset();
    EXPECT_EQ(mapping.presentationURL(), std::nullopt);
    EXPECT_EQ(mapping.request(std::nullopt, false), std::nullopt);
}

TEST(PresentationURL, MakesARelativePathAbsolute) {
    // A value beginning with "-" must never reach the presenter as an option.
    const auto built = presentation(QStringLiteral("-e.key")).request(std::nullopt, false);
    ASSERT_TRUE(built);
    const QString path = std::get<PresenterRequest>(*built).path;
    EXPECT_TRUE(path.startsWith(u'/'));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/-e.key")));
}

TEST(ActionTitles, RoundTripAndKeepTheirOrder) {
    const QStringList expected{QStringLiteral("Spotify Play"),           QStringLiteral("Play Specific Track"),
                               QStringLiteral("Play Specific Playlist"), QStringLiteral("Spotify Pause"),
                               QStringLiteral("Keynote Start"),          QStringLiteral("Start Specific Presentation"),
                               QStringLiteral("Keynote Stop"),           QStringLiteral("Keynote Stop (Compatibility)"),
                               QStringLiteral("Keynote Next"),           QStringLiteral("Keynote Previous"),
                               QStringLiteral("Keynote Go to Slide"),    QStringLiteral("Run Shortcut")};
    QStringList titles;
    for (const Action action : allActions()) {
        titles.append(title(action));
        EXPECT_EQ(actionFromTitle(title(action)), action);
        EXPECT_EQ(actionFromJson(toJson(action)), action);
    }
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(actionFromTitle(QStringLiteral("Experimental: ZEDI Before Keynote Stop")), std::nullopt);
    EXPECT_EQ(actionFromTitle(QStringLiteral("keynote stop")), std::nullopt);
}

TEST(ActionTitles, Flags) {
    QSet<Action> spotify, specific, stops;
    for (const Action action : allActions()) {
        if (isSpotify(action))
            spotify.insert(action);
        if (isSpecificSpotify(action))
            specific.insert(action);
        if (isKeynoteStop(action))
            stops.insert(action);
    }
    EXPECT_EQ(spotify,
              (QSet<Action>{Action::spotifyPlay, Action::spotifyTrack, Action::spotifyPlaylist, Action::spotifyPause}));
    EXPECT_EQ(specific, (QSet<Action>{Action::spotifyTrack, Action::spotifyPlaylist}));
    EXPECT_EQ(stops, (QSet<Action>{Action::keynoteStop, Action::keynoteStopCompatibility}));
}

TEST(ActionJson, ReadsTheEarlierTitleAndRefusesOthers) {
    EXPECT_EQ(actionFromJson(QStringLiteral("Experimental: ZEDI Before Keynote Stop")), Action::keynoteStop);
    try {
        actionFromJson(QStringLiteral("Keynote stop"));
        FAIL() << "read an unknown title";
    } catch (const DecodingError& error) {
        EXPECT_STREQ(error.what(), "Unknown action: Keynote stop");
    }
    EXPECT_THROW(actionFromJson(QJsonValue(3)), DecodingError);
}

TEST(MappingEnabled, EnablingRemovesTheFlag) {
    Mapping mapping(QStringLiteral("/a"), Action::keynoteNext);
    EXPECT_TRUE(mapping.enabled());
    mapping.setEnabled(false);
    EXPECT_EQ(mapping.disabled, true);
    EXPECT_FALSE(mapping.enabled());
    mapping.setEnabled(true);
    EXPECT_EQ(mapping.disabled, std::nullopt);
    EXPECT_FALSE(encode(mapping).contains("disabled"));
    mapping.disabled = false;
    EXPECT_TRUE(mapping.enabled());
}

TEST(MappingJson, WritesOnlyPresentFields) {
    Mapping mapping(QStringLiteral("/keynote/next"), Action::keynoteNext);
    mapping.id = QUuid(QStringLiteral("6f1c2a9e-3b4d-4c5e-8f70-1a2b3c4d5e6f"));
    EXPECT_EQ(encode(mapping), QByteArray(R"({"action":"Keynote Next","address":"/keynote/next",)"
                                          R"("id":"6F1C2A9E-3B4D-4C5E-8F70-1A2B3C4D5E6F","shortcut":""})"));
}

TEST(MappingJson, RoundTripsEveryField) {
    Mapping mapping(QStringLiteral("/deck/\u00E9"), Action::keynotePresentation, QStringLiteral(" s "),
                    QStringLiteral("3"));
    mapping.fadeTenths = std::numeric_limits<qint64>::max();
    mapping.displayName = QString();
    mapping.spotifyContent = QStringLiteral("spotify:track:x");
    mapping.presentationPath = QStringLiteral("/deck/Show.key");
    mapping.presentationBookmark = QByteArray("\x00\xFF\x10 bookmark", 12);
    mapping.disabled = false;
    const Mapping read = decode(encode(mapping));
    EXPECT_EQ(read, mapping);
    EXPECT_EQ(read.fadeTenths, std::numeric_limits<qint64>::max());
    EXPECT_EQ(read.displayName, QString());
    EXPECT_EQ(read.disabled, false);
    EXPECT_EQ(encode(read), encode(mapping));
    EXPECT_TRUE(encode(read).contains(R"("disabled":false)"));
}

TEST(MappingJson, ReadsNullAsAbsentAndIgnoresUnknownKeys) {
    const Mapping read =
        decode(R"({"id":"6f1c2a9e-3b4d-4c5e-8f70-1a2b3c4d5e6f","address":"/a","action":"Run Shortcut",)"
               R"("shortcut":"s","fixedSlide":null,"fadeTenths":null,"future":[1]})");
    EXPECT_EQ(read.fixedSlide, std::nullopt);
    EXPECT_EQ(read.fadeTenths, std::nullopt);
    EXPECT_EQ(read.action, Action::shortcut);
    EXPECT_EQ(read.id, QUuid(QStringLiteral("6F1C2A9E-3B4D-4C5E-8F70-1A2B3C4D5E6F")));
}

struct BadMappingCase {
    const char* name;
    const char* json;
    const char* error;
};

class MappingJsonRefuses : public ::testing::TestWithParam<BadMappingCase> {};

TEST_P(MappingJsonRefuses, TheWholeRecord) {
    try {
        decode(GetParam().json);
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_STREQ(error.what(), GetParam().error);
    }
}

#define MAPPING_ID R"("id":"6F1C2A9E-3B4D-4C5E-8F70-1A2B3C4D5E6F",)"
INSTANTIATE_TEST_SUITE_P(
    Cases, MappingJsonRefuses,
    ::testing::Values(
        BadMappingCase{"noShortcut", "{" MAPPING_ID R"("address":"/a","action":"Keynote Next"})",
                       "No value for key \"shortcut\"."},
        BadMappingCase{"noId", R"({"address":"/a","action":"Keynote Next","shortcut":""})", "No value for key \"id\"."},
        BadMappingCase{"unknownAction", "{" MAPPING_ID R"("address":"/a","action":"Keynote Jump","shortcut":""})",
                       "Unknown action: Keynote Jump"},
        BadMappingCase{"fractionalFade",
                       "{" MAPPING_ID R"("address":"/a","action":"Spotify Play","shortcut":"","fadeTenths":2.5})",
                       "Expected an integer for key \"fadeTenths\"."},
        BadMappingCase{"numericAddress", "{" MAPPING_ID R"("address":5,"action":"Spotify Play","shortcut":""})",
                       "Expected a text for key \"address\"."},
        BadMappingCase{"nullShortcut", "{" MAPPING_ID R"("address":"/a","action":"Spotify Play","shortcut":null})",
                       "Expected a text for key \"shortcut\"."},
        BadMappingCase{"stringDisabled",
                       "{" MAPPING_ID R"("address":"/a","action":"Spotify Play","shortcut":"","disabled":"yes"})",
                       "Expected true or false for key \"disabled\"."},
        BadMappingCase{"badBookmark",
                       "{" MAPPING_ID
                       R"("address":"/a","action":"Spotify Play","shortcut":"","presentationBookmark":"*not base64*"})",
                       "Expected Base64 data for key \"presentationBookmark\"."},
        BadMappingCase{
            "bracedId",
            R"({"id":"{6F1C2A9E-3B4D-4C5E-8F70-1A2B3C4D5E6F}","address":"/a","action":"Spotify Play","shortcut":""})",
            "Expected a UUID for key \"id\"."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MappingEquality, ComparesTextsCanonically) {
    Mapping a(QStringLiteral("/caf\u00E9"), Action::shortcut, QStringLiteral("Caf\u00E9"));
    Mapping b = a;
    b.address = QStringLiteral("/cafe\u0301");
    b.shortcut = QStringLiteral("Cafe\u0301");
    EXPECT_EQ(a, b);
    b.fadeTenths = 0;
    EXPECT_NE(a, b);
    b = a;
    b.disabled = false; // absent and false differ in the stored document
    EXPECT_NE(a, b);
}

TEST(MappingExamples, AreTheSevenDefaultsWithStableIds) {
    const auto& examples = Mapping::examples();
    ASSERT_EQ(examples.size(), 7);
    const QList<std::pair<QString, Action>> expected{{QStringLiteral("/spotify/play"), Action::spotifyPlay},
                                                     {QStringLiteral("/spotify/pause"), Action::spotifyPause},
                                                     {QStringLiteral("/keynote/start"), Action::keynoteStart},
                                                     {QStringLiteral("/keynote/stop"), Action::keynoteStop},
                                                     {QStringLiteral("/keynote/next"), Action::keynoteNext},
                                                     {QStringLiteral("/keynote/previous"), Action::keynotePrevious},
                                                     {QStringLiteral("/keynote/goto"), Action::keynoteGoto}};
    QSet<QUuid> ids;
    for (qsizetype i = 0; i < examples.size(); ++i) {
        EXPECT_EQ(examples[i].address, expected[i].first);
        EXPECT_EQ(examples[i].action, expected[i].second);
        EXPECT_TRUE(examples[i].shortcut.isEmpty());
        EXPECT_FALSE(examples[i].fixedSlide || examples[i].disabled || examples[i].fadeTenths);
        ids.insert(examples[i].id);
    }
    EXPECT_EQ(ids.size(), 7);
    EXPECT_FALSE(ids.contains(QUuid()));
    EXPECT_EQ(Mapping::examples()[0].id, examples[0].id);
    EXPECT_EQ(&Mapping::examples(), &examples);
}

TEST(InvalidSettingsError, CarriesTheSentence) {
    const InvalidSettings error(QStringLiteral("Slide 3 is out of range (1\u20132)."));
    EXPECT_EQ(error.message(), QStringLiteral("Slide 3 is out of range (1\u20132)."));
    EXPECT_STREQ(error.what(), "Slide 3 is out of range (1\xE2\x80\x93"
                               "2).");
    const std::exception& base = error;
    EXPECT_STREQ(base.what(), error.what());
}

TEST(PresenterRequests, AStartSpecificPresentationTakesImpressDecksPowerPointAndKeynote) {
    for (const char* name : {"Show.odp", "Show.PPTX", "Show.ppt", "Show.key"}) {
        Mapping mapping(QStringLiteral("/deck"), Action::keynotePresentation, {}, std::nullopt);
        mapping.presentationPath = QStringLiteral("/home/me/") + QLatin1StringView(name);
        EXPECT_TRUE(mapping.request(std::nullopt, false)) << name;
    }
    Mapping pdf(QStringLiteral("/deck"), Action::keynotePresentation, {}, std::nullopt);
    pdf.presentationPath = QStringLiteral("/home/me/Show.pdf");
    EXPECT_FALSE(pdf.request(std::nullopt, false));
}
