#pragma once

#include "VarnelCore/ActionRequest.hpp"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <array>
#include <exception>
#include <optional>

// The error every validator and executor throws: one complete sentence, shown to the user unchanged.
class InvalidSettings : public std::exception {
public:
    explicit InvalidSettings(QString message);
    const char* what() const noexcept override { return m_utf8.constData(); }
    const QString& message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The twelve built-in actions, persisted by title.
enum class Action {
    spotifyPlay,
    spotifyTrack,
    spotifyPlaylist,
    spotifyPause,
    keynoteStart,
    keynotePresentation,
    keynoteStop,
    keynoteStopCompatibility,
    keynoteNext,
    keynotePrevious,
    keynoteGoto,
    shortcut,
};

// Every action, in declaration order.
const std::array<Action, 12>& allActions();
// The persisted title.
QString title(Action action);
// What the user reads for the action: the title, with Impress in place of Keynote, which this platform does not have.
QString displayTitle(Action action);
// Exact title match only; the earlier title is accepted by the JSON reader alone.
std::optional<Action> actionFromTitle(const QString& title);
bool isSpotify(Action action);
bool isSpecificSpotify(Action action);
bool isKeynoteStop(Action action);
// The request of an action, or none when a parameter is missing or unusable (or the action needs the mapping's own
// parameters: specific track, playlist and presentation).
std::optional<ActionRequest> request(Action action, const QString& shortcut, std::optional<qint32> slide,
                                     bool waitForKeynoteExit);
// The canonical "spotify:<kind>:<id>" URI for a track or playlist action, or none.
std::optional<QString> spotifyURI(Action action, const QString& content);

// The presentation program the presentation actions drive here: LibreOffice Impress, by its desktop entry.
inline const QString presenterApplicationID = QStringLiteral("libreoffice-impress");

QJsonValue toJson(Action action);
// Throws DecodingError ("Unknown action: <value>" for an unknown title).
Action actionFromJson(const QJsonValue& value);

// A standard mapping of one literal OSC address to a built-in action with its parameters.
struct Mapping {
    QUuid id;
    QString address;
    Action action = Action::spotifyPlay;
    QString shortcut;
    std::optional<QString> fixedSlide;
    std::optional<qint64> fadeTenths;
    std::optional<QString> displayName;
    std::optional<QString> spotifyContent;
    std::optional<QString> presentationPath;
    std::optional<QByteArray> presentationBookmark;
    std::optional<bool> disabled;

    // An empty record (null id) for containers and readers; a new mapping takes the constructor below.
    Mapping() = default;
    // A new mapping with a fresh id and every other field at its default.
    Mapping(QString address, Action action, QString shortcut = {}, std::optional<QString> fixedSlide = std::nullopt);

    // True unless disabled is exactly true. Enabling removes the flag rather than storing false.
    bool enabled() const { return disabled != true; }
    void setEnabled(bool enabled);
    qint64 spotifyFadeTenths() const { return fadeTenths.value_or(0); }
    // Go to Slide that takes its slide from the OSC message.
    bool usesOSCSlide() const { return action == Action::keynoteGoto && !fixedSlide; }
    // The presentation file: the resolved bookmark, else the stored path.
    std::optional<QUrl> presentationURL() const;
    // The sentence naming the missing parameter of a specific track, playlist or presentation mapping.
    std::optional<QString> contentError() const;
    // The request of a cue carrying `integerArgument` (a message's single integer, if any).
    std::optional<ActionRequest> request(std::optional<qint32> integerArgument, bool waitForKeynoteExit) const;

    // A slide number typed by a user: 1 to 2147483647, surrounding white space allowed.
    static std::optional<qint32> slideNumber(const QString& text);
    // The seven default mappings, built once per run (their ids are stable while the program runs).
    static const QList<Mapping>& examples();

    QJsonObject toJson() const;
    // Throws DecodingError.
    static Mapping fromJson(const QJsonValue& value);

    // Field by field; texts compare by canonical equivalence.
    friend bool operator==(const Mapping& a, const Mapping& b);
};
