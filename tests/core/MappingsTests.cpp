#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/Mappings.hpp"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

// Readable failures.
void PrintTo(const Command& command, std::ostream* out) {
    *out << command.executable.toStdString();
    for (const auto& argument : command.arguments)
        *out << " [" << argument.toStdString() << "]";
}

namespace {

// The exact protocol texts, kept verbatim so that any drift in the built commands shows.

inline const QString spotifyPlayText = QString::fromUtf8(R"(with timeout of 20 seconds
tell application "Spotify" to play
end timeout)");

inline const QString keynoteEnvelopeText = QString::fromUtf8(R"(with timeout of 20 seconds
tell application id "com.apple.iWork.Keynote"
    if (count of documents) is 0 then error "Open a Keynote presentation first."
    BODY
end tell
end timeout)");

inline const QString playingProbeBody = QString::fromUtf8(R"(if not playing then error "Keynote is not presenting.")");

inline const QString waitingStopText = QString::fromUtf8(R"(with timeout of 20 seconds
tell application id "com.apple.iWork.Keynote"
    if (count of documents) is 0 then error "Open a Keynote presentation first."
    if playing then
    stop front document
    repeat 30 times
        if not playing then return
        delay 0.1
    end repeat
    if playing then error "Keynote did not exit presentation mode."
end if
end tell
end timeout)");

inline const QString goToSlideText = QString::fromUtf8(R"(with timeout of 20 seconds
tell application id "com.apple.iWork.Keynote"
    if (count of documents) is 0 then error "Open a Keynote presentation first."
    set deck to front document
set slideCount to count of slides of deck
if N > slideCount then error "Slide N is out of range for this presentation (1–" & slideCount & ")."
set targetSlide to slide N of deck
if skipped of targetSlide then error "Slide N is marked as skipped."
set current slide of deck to targetSlide
end tell
end timeout)");

inline const QString stoppedProbeText = QString::fromUtf8(R"(with timeout of 20 seconds
tell application id "com.apple.iWork.Keynote"
    if playing then error "Keynote is still presenting."
end tell
end timeout)");

inline const QString specificPresentationText = QString::fromUtf8(R"(on run argv
    set filePath to item 1 of argv
    try
        set targetFile to (POSIX file filePath) as alias
    on error
        error "The selected Keynote presentation is unavailable. Choose it again in the mapping editor."
    end try
    with timeout of 15 seconds
        tell application id "com.apple.iWork.Keynote"
            if playing then
                stop front document
                repeat 30 times
                    if not playing then exit repeat
                    delay 0.1
                end repeat
                if playing then error "Keynote did not exit the current slideshow."
            end if
            set targetDeck to missing value
            repeat with candidate in documents
                try
                    if (file of candidate as alias) is targetFile then
                        set targetDeck to contents of candidate
                        exit repeat
                    end if
                end try
            end repeat
            if targetDeck is missing value then set targetDeck to open targetFile
            if class of targetDeck is list then set targetDeck to item 1 of targetDeck
            if targetDeck is missing value then error "Keynote could not open the selected presentation."
            set current slide of targetDeck to first slide of targetDeck
            start targetDeck
            repeat 30 times
                if playing then return
                delay 0.1
            end repeat
            error "Keynote opened the selected presentation but did not enter slideshow mode."
        end tell
    end timeout
end run)");

inline const QString specificTrackText = QString::fromUtf8(R"(on run argv
    set targetURI to item 1 of argv
    with timeout of 10 seconds
        tell application id "com.spotify.client"
            play track targetURI
            repeat 40 times
                if player state is playing then
if spotify url of current track is targetURI then return
end if
                delay 0.1
            end repeat
        end tell
    end timeout
    error "Spotify did not start the requested content. Check that it is available on this Mac."
end run)");

inline const QString specificPlaylistText = QString::fromUtf8(R"(on run argv
    set targetURI to item 1 of argv
    with timeout of 10 seconds
        tell application id "com.spotify.client"
            if player state is playing then
    pause
    repeat 20 times
        if player state is not playing then exit repeat
        delay 0.05
    end repeat
    if player state is playing then error "Spotify did not pause the previous playback."
end if
play track "" in context targetURI
            repeat 40 times
                if player state is playing then return
                delay 0.1
            end repeat
        end tell
    end timeout
    error "Spotify did not start the requested content. Check that it is available on this Mac."
end run)");

const QString osascript = QStringLiteral("/usr/bin/osascript");

QString envelope(const QString& body) {
    QString text = keynoteEnvelopeText;
    return text.replace(QStringLiteral("BODY"), body);
}

Command script(const QString& text) {
    return {osascript, {QStringLiteral("-e"), text}};
}

QString goToSlide(int slide) {
    QString text = goToSlideText;
    return text.replace(QStringLiteral("N"), QString::number(slide));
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

TEST(ProtocolTexts, CarryTheNonAsciiCharactersOfTheOriginal) {
    EXPECT_TRUE(goToSlideText.contains(QChar(0x2013)));
    EXPECT_FALSE(goToSlideText.endsWith(u'\n'));
}

TEST(ActionCommand, BuildsTheFixedScriptsExactly) {
    QString pause = spotifyPlayText;
    pause.replace(QStringLiteral("to play"), QStringLiteral("to pause"));
    EXPECT_EQ(command(Action::spotifyPlay, {}, {}, false), script(spotifyPlayText));
    EXPECT_EQ(command(Action::spotifyPause, {}, {}, false), script(pause));
    EXPECT_EQ(command(Action::keynoteStart, {}, {}, false), script(envelope(QStringLiteral("start front document"))));
    EXPECT_EQ(command(Action::keynoteNext, {}, {}, false), script(envelope(QStringLiteral("show next"))));
    EXPECT_EQ(command(Action::keynotePrevious, {}, {}, false), script(envelope(QStringLiteral("show previous"))));
    EXPECT_EQ(Command::keynotePlayingProbe(), script(envelope(playingProbeBody)));
    EXPECT_EQ(Command::keynoteStoppedProbe(), script(stoppedProbeText));
}

TEST(ActionCommand, StopWaitsOnlyWhenAsked) {
    for (const Action stop : {Action::keynoteStop, Action::keynoteStopCompatibility}) {
        EXPECT_EQ(command(stop, {}, {}, false), script(envelope(QStringLiteral("stop front document"))));
        EXPECT_EQ(command(stop, {}, {}, true), script(waitingStopText));
    }
}

TEST(ActionCommand, GoToSlideNeedsAPositiveSlide) {
    EXPECT_EQ(command(Action::keynoteGoto, {}, 12, false), script(goToSlide(12)));
    EXPECT_EQ(command(Action::keynoteGoto, {}, 2147483647, false), script(goToSlide(2147483647)));
    EXPECT_EQ(command(Action::keynoteGoto, {}, std::nullopt, false), std::nullopt);
    EXPECT_EQ(command(Action::keynoteGoto, {}, 0, false), std::nullopt);
    EXPECT_EQ(command(Action::keynoteGoto, {}, -4, false), std::nullopt);
}

TEST(ActionCommand, ParameterisedActionsNeedTheirMapping) {
    for (const Action action : {Action::spotifyTrack, Action::spotifyPlaylist, Action::keynotePresentation})
        EXPECT_EQ(command(action, QStringLiteral("x"), 3, true), std::nullopt) << title(action).toStdString();
}

struct ShortcutCase {
    const char* name;
    QString shortcut;
    bool builds;
};

class RunShortcut : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(RunShortcut, PassesTheStoredNameAsOneArgument) {
    const auto& c = GetParam();
    const auto built = command(Action::shortcut, c.shortcut, std::nullopt, false);
    if (!c.builds) {
        EXPECT_EQ(built, std::nullopt);
        return;
    }
    const Command expected{QStringLiteral("/usr/bin/shortcuts"),
                           {QStringLiteral("run"), QStringLiteral("--"), c.shortcut}};
    EXPECT_EQ(built, expected);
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

TEST(MappingCommand, FixedSlideWinsOverTheMessage) {
    EXPECT_EQ(goTo(QStringLiteral(" 12 ")).command(5, false), script(goToSlide(12)));
    for (const char* unusable : {"0", "-3", "abc", "2147483648", ""})
        EXPECT_EQ(goTo(QString::fromLatin1(unusable)).command(5, false), std::nullopt) << unusable;
}

TEST(MappingCommand, WithoutFixedSlideTheMessageGivesTheSlide) {
    const Mapping mapping = goTo(std::nullopt);
    EXPECT_TRUE(mapping.usesOSCSlide());
    EXPECT_EQ(mapping.command(5, false), script(goToSlide(5)));
    EXPECT_EQ(mapping.command(std::nullopt, false), std::nullopt);
    EXPECT_EQ(mapping.command(0, false), std::nullopt);
    EXPECT_FALSE(goTo(QString()).usesOSCSlide());
}

TEST(MappingCommand, StopPassesTheWaitFlag) {
    const Mapping stop(QStringLiteral("/keynote/stop"), Action::keynoteStop);
    EXPECT_EQ(stop.command(std::nullopt, true), script(waitingStopText));
    EXPECT_EQ(stop.command(std::nullopt, false), script(envelope(QStringLiteral("stop front document"))));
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
    const auto built = specific(c.action, c.content).command(std::nullopt, false);
    if (c.uri)
        EXPECT_EQ(built, Command::specificSpotify(*c.uri, c.action == Action::spotifyTrack));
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

TEST(SpecificCommands, PassTheValueAsASeparateArgument) {
    const Command track = Command::specificSpotify(trackURI, true);
    EXPECT_EQ(track.executable, osascript);
    EXPECT_EQ(track.arguments, (QStringList{QStringLiteral("-e"), specificTrackText, trackURI}));
    EXPECT_EQ(Command::specificSpotify(playlistURI, false).arguments,
              (QStringList{QStringLiteral("-e"), specificPlaylistText, playlistURI}));
    const QString path = QStringLiteral("/Users/me/Show \"Final\".key");
    EXPECT_EQ(presentation(path).command(std::nullopt, false),
              (Command{osascript, {QStringLiteral("-e"), specificPresentationText, path}}));
}

TEST(KeynoteCommands, AreKnownAsKeynotesEveryOne) {
    for (const Action action : allActions()) {
        const auto built = command(action, QStringLiteral("Focus"), 3, true);
        if (built) {
            EXPECT_EQ(drivesKeynote(*built), !isSpotify(action) && action != Action::shortcut)
                << title(action).toStdString();
        }
    }
    EXPECT_TRUE(drivesKeynote(Command::keynotePlayingProbe()));
    EXPECT_TRUE(drivesKeynote(Command::keynoteStoppedProbe()));
    EXPECT_TRUE(drivesKeynote(*presentation(QStringLiteral("/home/me/Show.key")).command(std::nullopt, false)));
    EXPECT_FALSE(drivesKeynote(Command::specificSpotify(trackURI, true)));
    EXPECT_FALSE(drivesKeynote(
        Command{QStringLiteral("/bin/sh"),
                {QStringLiteral("-e"), QStringLiteral("tell application id \"com.apple.iWork.Keynote\"")}}));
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
    EXPECT_EQ(mapping.command(std::nullopt, false)->arguments.last(), QStringLiteral("/deck/Show.KEY"));
    mapping.presentationPath.reset();
    EXPECT_EQ(mapping.presentationURL(), std::nullopt);
    EXPECT_EQ(mapping.command(std::nullopt, false), std::nullopt);
}

TEST(PresentationURL, MakesARelativePathAbsolute) {
    // A value beginning with "-" must never reach the tool as an option.
    const auto built = presentation(QStringLiteral("-e.key")).command(std::nullopt, false);
    ASSERT_TRUE(built);
    EXPECT_TRUE(built->arguments.last().startsWith(u'/'));
    EXPECT_TRUE(built->arguments.last().endsWith(QStringLiteral("/-e.key")));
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

TEST(PresenterRequests, EveryBuiltInPresentationCommandStandsForItsRequest) {
    using Kind = PresenterRequest::Kind;
    const auto kindOf = [](const std::optional<Command>& built) {
        const auto request = built ? presenterRequest(*built) : std::nullopt;
        return request ? std::optional<Kind>(request->kind) : std::nullopt;
    };
    EXPECT_EQ(kindOf(command(Action::keynoteStart, {}, std::nullopt, false)), Kind::start);
    EXPECT_EQ(kindOf(command(Action::keynoteNext, {}, std::nullopt, false)), Kind::next);
    EXPECT_EQ(kindOf(command(Action::keynotePrevious, {}, std::nullopt, false)), Kind::previous);
    for (const Action stop : {Action::keynoteStop, Action::keynoteStopCompatibility}) {
        EXPECT_EQ(kindOf(command(stop, {}, std::nullopt, false)), Kind::stop);
        EXPECT_EQ(kindOf(command(stop, {}, std::nullopt, true)), Kind::stopAndWait);
    }
    EXPECT_EQ(kindOf(Command::keynotePlayingProbe()), Kind::playingProbe);
    EXPECT_EQ(kindOf(Command::keynoteStoppedProbe()), Kind::stoppedProbe);
    EXPECT_EQ(kindOf(command(Action::spotifyPlay, {}, std::nullopt, false)), std::nullopt);

    for (const qint32 slide : {1, 12, 2147483647}) {
        const auto request = presenterRequest(*command(Action::keynoteGoto, {}, slide, false));
        ASSERT_TRUE(request);
        EXPECT_EQ(request->kind, Kind::goToSlide);
        EXPECT_EQ(request->slide, slide);
    }
    const QString path = QStringLiteral("/home/me/Show \"Final\".odp");
    const auto opening = presenterRequest(Command::specificPresentation(path));
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->kind, Kind::openAndStart);
    EXPECT_EQ(opening->path, path);
}

TEST(PresenterRequests, ACommandThatOnlyLooksLikeOneStandsForNothing) {
    Command edited = *command(Action::keynoteGoto, {}, 5, false);
    edited.arguments[1].replace(QStringLiteral("set current slide"), QStringLiteral("delete"));
    EXPECT_EQ(presenterRequest(edited), std::nullopt);
    Command extra = *command(Action::keynoteNext, {}, std::nullopt, false);
    extra.arguments.append(QStringLiteral("/tmp/x"));
    EXPECT_EQ(presenterRequest(extra), std::nullopt);
    Command moved = Command::specificPresentation(QStringLiteral("/deck.odp"));
    moved.executable = QStringLiteral("/bin/sh");
    EXPECT_EQ(presenterRequest(moved), std::nullopt);
}

TEST(PresenterRequests, AStartSpecificPresentationTakesImpressDecksPowerPointAndKeynote) {
    for (const char* name : {"Show.odp", "Show.PPTX", "Show.ppt", "Show.key"}) {
        Mapping mapping(QStringLiteral("/deck"), Action::keynotePresentation, {}, std::nullopt);
        mapping.presentationPath = QStringLiteral("/home/me/") + QLatin1StringView(name);
        EXPECT_TRUE(mapping.command(std::nullopt, false)) << name;
    }
    Mapping pdf(QStringLiteral("/deck"), Action::keynotePresentation, {}, std::nullopt);
    pdf.presentationPath = QStringLiteral("/home/me/Show.pdf");
    EXPECT_FALSE(pdf.command(std::nullopt, false));
}
