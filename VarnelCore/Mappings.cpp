#include "VarnelCore/Mappings.hpp"

#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/SpecificContent.hpp"
#include "VarnelCore/Text.hpp"

InvalidSettings::InvalidSettings(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

namespace {

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || Text::canonicallyEqual(*a, *b);
}

const QString legacyKeynoteStopTitle = QStringLiteral("Experimental: ZEDI Before Keynote Stop");

} // namespace

const std::array<Action, 12>& allActions() {
    static constexpr std::array<Action, 12> actions{
        Action::spotifyPlay,  Action::spotifyTrack,        Action::spotifyPlaylist, Action::spotifyPause,
        Action::keynoteStart, Action::keynotePresentation, Action::keynoteStop,     Action::keynoteStopCompatibility,
        Action::keynoteNext,  Action::keynotePrevious,     Action::keynoteGoto,     Action::shortcut};
    return actions;
}

QString title(Action action) {
    switch (action) {
    case Action::spotifyPlay:
        return QStringLiteral("Spotify Play");
    case Action::spotifyTrack:
        return QStringLiteral("Play Specific Track");
    case Action::spotifyPlaylist:
        return QStringLiteral("Play Specific Playlist");
    case Action::spotifyPause:
        return QStringLiteral("Spotify Pause");
    case Action::keynoteStart:
        return QStringLiteral("Keynote Start");
    case Action::keynotePresentation:
        return QStringLiteral("Start Specific Presentation");
    case Action::keynoteStop:
        return QStringLiteral("Keynote Stop");
    case Action::keynoteStopCompatibility:
        return QStringLiteral("Keynote Stop (Compatibility)");
    case Action::keynoteNext:
        return QStringLiteral("Keynote Next");
    case Action::keynotePrevious:
        return QStringLiteral("Keynote Previous");
    case Action::keynoteGoto:
        return QStringLiteral("Keynote Go to Slide");
    case Action::shortcut:
        return QStringLiteral("Run Shortcut");
    }
    return {};
}

QString displayTitle(Action action) {
    QString shown = title(action);
    if (shown.startsWith(QLatin1StringView("Keynote ")))
        shown.replace(0, 7, QStringLiteral("Impress"));
    return shown;
}

std::optional<Action> actionFromTitle(const QString& text) {
    for (const Action action : allActions()) {
        if (title(action) == text)
            return action;
    }
    return std::nullopt;
}

bool isSpotify(Action action) {
    return action == Action::spotifyPlay || action == Action::spotifyTrack || action == Action::spotifyPlaylist ||
           action == Action::spotifyPause;
}

bool isSpecificSpotify(Action action) {
    return action == Action::spotifyTrack || action == Action::spotifyPlaylist;
}

bool isKeynoteStop(Action action) {
    return action == Action::keynoteStop || action == Action::keynoteStopCompatibility;
}

std::optional<ActionRequest> request(Action action, const QString& shortcut, std::optional<qint32> slide,
                                     bool waitForKeynoteExit) {
    using Presenter = PresenterRequest::Kind;
    const auto presenter = [](Presenter kind, qint32 slide = 0) {
        return PresenterRequest{.kind = kind, .slide = slide, .path = {}};
    };
    switch (action) {
    case Action::spotifyPlay:
        return SpotifyRequest{.kind = SpotifyRequest::Kind::play, .uri = {}};
    case Action::spotifyPause:
        return SpotifyRequest{.kind = SpotifyRequest::Kind::pause, .uri = {}};
    case Action::keynoteStart:
        return presenter(Presenter::start);
    case Action::keynoteNext:
        return presenter(Presenter::next);
    case Action::keynotePrevious:
        return presenter(Presenter::previous);
    case Action::keynoteStop:
    case Action::keynoteStopCompatibility:
        return presenter(waitForKeynoteExit ? Presenter::stopAndWait : Presenter::stop);
    case Action::keynoteGoto:
        if (!slide || *slide < 1)
            return std::nullopt;
        return presenter(Presenter::goToSlide, *slide);
    case Action::shortcut:
        // The stored text is passed after "--", so a name beginning with "-" stays a name.
        if (Text::trimmed(shortcut).isEmpty() || Text::utf8Length(shortcut) > 256 || shortcut.contains(QChar(0)))
            return std::nullopt;
        return Command{QStringLiteral("/usr/bin/shortcuts"), {QStringLiteral("run"), QStringLiteral("--"), shortcut}};
    case Action::spotifyTrack:
    case Action::spotifyPlaylist:
    case Action::keynotePresentation:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> spotifyURI(Action action, const QString& content) {
    if (!isSpecificSpotify(action))
        return std::nullopt;
    return SpecificContent::spotifyURI(content, action == Action::spotifyTrack
                                                    ? SpecificContent::SpotifyKind::track
                                                    : SpecificContent::SpotifyKind::playlist);
}

QJsonValue toJson(Action action) {
    return title(action);
}

Action actionFromJson(const QJsonValue& value) {
    const QString text = JsonForm::string(value, QLatin1StringView("action"));
    if (const auto action = actionFromTitle(text))
        return *action;
    if (text == legacyKeynoteStopTitle)
        return Action::keynoteStop;
    throw DecodingError(QStringLiteral("Unknown action: ") + text);
}

Mapping::Mapping(QString address, Action action, QString shortcut, std::optional<QString> fixedSlide)
    : id(QUuid::createUuid()), address(std::move(address)), action(action), shortcut(std::move(shortcut)),
      fixedSlide(std::move(fixedSlide)) {}

void Mapping::setEnabled(bool enabled) {
    if (enabled)
        disabled.reset();
    else
        disabled = true;
}

std::optional<QUrl> Mapping::presentationURL() const {
    return SpecificContent::presentationURL(presentationPath, presentationBookmark);
}

std::optional<QString> Mapping::contentError() const {
    switch (action) {
    case Action::spotifyTrack:
        if (!spotifyContent || !spotifyURI(action, *spotifyContent))
            return QStringLiteral("Enter a Spotify track link or URI.");
        return std::nullopt;
    case Action::spotifyPlaylist:
        if (!spotifyContent || !spotifyURI(action, *spotifyContent))
            return QStringLiteral("Enter a Spotify playlist link or URI.");
        return std::nullopt;
    case Action::keynotePresentation:
        if (!SpecificContent::keynotePresentationPath(presentationURL()))
            return QStringLiteral("Choose a local presentation (.odp, .pptx, .ppt or .key).");
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<ActionRequest> Mapping::request(std::optional<qint32> integerArgument, bool waitForKeynoteExit) const {
    switch (action) {
    case Action::spotifyTrack:
    case Action::spotifyPlaylist:
        if (!spotifyContent)
            return std::nullopt;
        if (auto uri = spotifyURI(action, *spotifyContent))
            return SpotifyRequest{.kind = action == Action::spotifyTrack ? SpotifyRequest::Kind::track
                                                                         : SpotifyRequest::Kind::playlist,
                                  .uri = std::move(*uri)};
        return std::nullopt;
    case Action::keynotePresentation:
        if (auto path = SpecificContent::keynotePresentationPath(presentationURL()))
            return PresenterRequest{.kind = PresenterRequest::Kind::openAndStart, .slide = 0, .path = std::move(*path)};
        return std::nullopt;
    default: {
        const auto slide = fixedSlide ? slideNumber(*fixedSlide) : integerArgument;
        return ::request(action, shortcut, slide, waitForKeynoteExit);
    }
    }
}

std::optional<qint32> Mapping::slideNumber(const QString& text) {
    const QString trimmed = Text::trimmed(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-')) {
        negative = trimmed[i] == u'-';
        ++i;
    }
    if (i == trimmed.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < trimmed.size(); ++i) {
        const char16_t c = trimmed[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > std::numeric_limits<qint32>::max() + qint64(1))
            return std::nullopt; // overflow either way
    }
    if (negative || value < 1 || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

const QList<Mapping>& Mapping::examples() {
    static const QList<Mapping> mappings{
        {QStringLiteral("/spotify/play"), Action::spotifyPlay},
        {QStringLiteral("/spotify/pause"), Action::spotifyPause},
        {QStringLiteral("/keynote/start"), Action::keynoteStart},
        {QStringLiteral("/keynote/stop"), Action::keynoteStop},
        {QStringLiteral("/keynote/next"), Action::keynoteNext},
        {QStringLiteral("/keynote/previous"), Action::keynotePrevious},
        {QStringLiteral("/keynote/goto"), Action::keynoteGoto},
    };
    return mappings;
}

QJsonObject Mapping::toJson() const {
    QJsonObject object{{QLatin1StringView("id"), JsonForm::fromUuid(id)},
                       {QLatin1StringView("address"), address},
                       {QLatin1StringView("action"), ::toJson(action)},
                       {QLatin1StringView("shortcut"), shortcut}};
    if (fixedSlide)
        object.insert(QLatin1StringView("fixedSlide"), *fixedSlide);
    if (fadeTenths)
        object.insert(QLatin1StringView("fadeTenths"), *fadeTenths);
    if (displayName)
        object.insert(QLatin1StringView("displayName"), *displayName);
    if (spotifyContent)
        object.insert(QLatin1StringView("spotifyContent"), *spotifyContent);
    if (presentationPath)
        object.insert(QLatin1StringView("presentationPath"), *presentationPath);
    if (presentationBookmark)
        object.insert(QLatin1StringView("presentationBookmark"), JsonForm::fromBytes(*presentationBookmark));
    if (disabled)
        object.insert(QLatin1StringView("disabled"), *disabled);
    return object;
}

Mapping Mapping::fromJson(const QJsonValue& value) {
    using namespace JsonForm;
    const QJsonObject object = JsonForm::object(value);
    Mapping mapping;
    mapping.id = requiredUuid(object, QLatin1StringView("id"));
    mapping.address = requiredString(object, QLatin1StringView("address"));
    mapping.action = actionFromJson(required(object, QLatin1StringView("action")));
    mapping.shortcut = requiredString(object, QLatin1StringView("shortcut"));
    mapping.fixedSlide = optionalString(object, QLatin1StringView("fixedSlide"));
    mapping.fadeTenths = optionalInteger(object, QLatin1StringView("fadeTenths"));
    mapping.displayName = optionalString(object, QLatin1StringView("displayName"));
    mapping.spotifyContent = optionalString(object, QLatin1StringView("spotifyContent"));
    mapping.presentationPath = optionalString(object, QLatin1StringView("presentationPath"));
    mapping.presentationBookmark = optionalBytes(object, QLatin1StringView("presentationBookmark"));
    mapping.disabled = optionalBool(object, QLatin1StringView("disabled"));
    return mapping;
}

bool operator==(const Mapping& a, const Mapping& b) {
    return a.id == b.id && Text::canonicallyEqual(a.address, b.address) && a.action == b.action &&
           Text::canonicallyEqual(a.shortcut, b.shortcut) && sameText(a.fixedSlide, b.fixedSlide) &&
           a.fadeTenths == b.fadeTenths && sameText(a.displayName, b.displayName) &&
           sameText(a.spotifyContent, b.spotifyContent) && sameText(a.presentationPath, b.presentationPath) &&
           a.presentationBookmark == b.presentationBookmark && a.disabled == b.disabled;
}
