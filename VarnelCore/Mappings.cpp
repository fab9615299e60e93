#include "VarnelCore/Mappings.hpp"

#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/SpecificContent.hpp"
#include "VarnelCore/Text.hpp"

#include <QRegularExpression>

InvalidSettings::InvalidSettings(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

namespace {

const QString osascript = QStringLiteral("/usr/bin/osascript");

Command script(const QString& text) {
    return {osascript, {QStringLiteral("-e"), text}};
}

// The Keynote envelope; the body follows the four spaces of its fourth line verbatim.
Command keynote(const QString& body) {
    return script(QStringLiteral("with timeout of 20 seconds\n"
                                 "tell application id \"com.apple.iWork.Keynote\"\n"
                                 "    if (count of documents) is 0 then error \"Open a Keynote presentation first.\"\n"
                                 "    ") +
                  body + QStringLiteral("\nend tell\nend timeout"));
}

Command spotify(const char* verb) {
    return script(QStringLiteral("with timeout of 20 seconds\ntell application \"Spotify\" to %1\nend timeout")
                      .arg(QLatin1StringView(verb)));
}

const QString waitingStopBody = QStringLiteral("if playing then\n"
                                               "    stop front document\n"
                                               "    repeat 30 times\n"
                                               "        if not playing then return\n"
                                               "        delay 0.1\n"
                                               "    end repeat\n"
                                               "    if playing then error \"Keynote did not exit presentation mode.\"\n"
                                               "end if");

// The slide number is an integer rendered as digits, so it cannot change what the script does.
QString goToSlideBody(qint32 slide) {
    return QStringLiteral("set deck to front document\n"
                          "set slideCount to count of slides of deck\n"
                          "if %1 > slideCount then error \"Slide %1 is out of range for this presentation "
                          "(1\u2013\" & slideCount & \").\"\n"
                          "set targetSlide to slide %1 of deck\n"
                          "if skipped of targetSlide then error \"Slide %1 is marked as skipped.\"\n"
                          "set current slide of deck to targetSlide")
        .arg(slide);
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || Text::canonicallyEqual(*a, *b);
}

const QString legacyKeynoteStopTitle = QStringLiteral("Experimental: ZEDI Before Keynote Stop");

} // namespace

Command Command::keynotePlayingProbe() {
    return keynote(QStringLiteral("if not playing then error \"Keynote is not presenting.\""));
}

Command Command::keynoteStoppedProbe() {
    return script(QStringLiteral("with timeout of 20 seconds\n"
                                 "tell application id \"com.apple.iWork.Keynote\"\n"
                                 "    if playing then error \"Keynote is still presenting.\"\n"
                                 "end tell\n"
                                 "end timeout"));
}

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

std::optional<Command> command(Action action, const QString& shortcut, std::optional<qint32> slide,
                               bool waitForKeynoteExit) {
    switch (action) {
    case Action::spotifyPlay:
        return spotify("play");
    case Action::spotifyPause:
        return spotify("pause");
    case Action::keynoteStart:
        return keynote(QStringLiteral("start front document"));
    case Action::keynoteNext:
        return keynote(QStringLiteral("show next"));
    case Action::keynotePrevious:
        return keynote(QStringLiteral("show previous"));
    case Action::keynoteStop:
    case Action::keynoteStopCompatibility:
        return keynote(waitForKeynoteExit ? waitingStopBody : QStringLiteral("stop front document"));
    case Action::keynoteGoto:
        if (!slide || *slide < 1)
            return std::nullopt;
        return keynote(goToSlideBody(*slide));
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

bool drivesKeynote(const Command& command) {
    return command.executable == osascript && command.arguments.size() >= 2 &&
           command.arguments.at(1).contains(QLatin1StringView("tell application id \"com.apple.iWork.Keynote\""));
}

std::optional<PresenterRequest> presenterRequest(const Command& command) {
    using Kind = PresenterRequest::Kind;
    const auto request = [](Kind kind, qint32 slide = 0, QString path = {}) {
        return PresenterRequest{.kind = kind, .slide = slide, .path = std::move(path)};
    };
    if (command.arguments.size() == 3 && command == Command::specificPresentation(command.arguments.at(2)))
        return request(Kind::openAndStart, 0, command.arguments.at(2));
    if (!drivesKeynote(command))
        return std::nullopt;
    const auto fixed = [&](Action action, bool waiting) {
        return ::command(action, QString(), std::nullopt, waiting) == command;
    };
    if (fixed(Action::keynoteStart, false))
        return request(Kind::start);
    if (fixed(Action::keynoteNext, false))
        return request(Kind::next);
    if (fixed(Action::keynotePrevious, false))
        return request(Kind::previous);
    if (fixed(Action::keynoteStop, false))
        return request(Kind::stop);
    if (fixed(Action::keynoteStop, true))
        return request(Kind::stopAndWait);
    if (command == Command::keynotePlayingProbe())
        return request(Kind::playingProbe);
    if (command == Command::keynoteStoppedProbe())
        return request(Kind::stoppedProbe);
    // Go to Slide names its slide in digits on the line that picks it.
    static const QRegularExpression pick(QStringLiteral("\\nset targetSlide to slide ([1-9][0-9]{0,9}) of deck\\n"));
    const auto match = command.arguments.size() == 2 ? pick.match(command.arguments.at(1)) : QRegularExpressionMatch();
    bool parsed = false;
    const qint32 slide = match.hasMatch() ? match.captured(1).toInt(&parsed) : 0;
    if (parsed && ::command(Action::keynoteGoto, QString(), slide, false) == command)
        return request(Kind::goToSlide, slide);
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

std::optional<Command> Mapping::command(std::optional<qint32> integerArgument, bool waitForKeynoteExit) const {
    switch (action) {
    case Action::spotifyTrack:
    case Action::spotifyPlaylist:
        if (!spotifyContent)
            return std::nullopt;
        if (const auto uri = spotifyURI(action, *spotifyContent))
            return Command::specificSpotify(*uri, action == Action::spotifyTrack);
        return std::nullopt;
    case Action::keynotePresentation:
        if (const auto path = SpecificContent::keynotePresentationPath(presentationURL()))
            return Command::specificPresentation(*path);
        return std::nullopt;
    default: {
        const auto slide = fixedSlide ? slideNumber(*fixedSlide) : integerArgument;
        return ::command(action, shortcut, slide, waitForKeynoteExit);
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
