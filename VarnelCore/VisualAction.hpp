#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <variant>

// A recorded key combination: the platform's virtual key code, its modifier flag bits and how it is shown.
struct RecordedShortcut {
    quint16 key = 0;
    quint64 modifiers = 0;
    QString displayName;

    // Shift, control, option and command: the only modifier bits a shortcut may carry.
    static constexpr quint64 allowedModifiers = 0x1E0000;

    QJsonObject toJson() const;
    // Throws DecodingError.
    static RecordedShortcut fromJson(const QJsonValue& value);

    friend bool operator==(const RecordedShortcut& a, const RecordedShortcut& b);
};

// A guided action: one operation on another application, bound to an OSC address.
struct VisualAction {
    // Bring the application to the front, launching it when needed.
    struct OpenApp {
        bool operator==(const OpenApp&) const = default;
    };
    // Bring the application to the front and post the key combination to it.
    struct Keyboard {
        RecordedShortcut shortcut;
        bool operator==(const Keyboard&) const = default;
    };
    // The titles from the menu-bar title down to the item to press.
    struct Menu {
        QStringList titles;
        friend bool operator==(const Menu& a, const Menu& b);
    };
    // A local file to open, with the application or the default handler when bundleID is empty.
    struct File {
        QUrl url;
        bool operator==(const File&) const = default;
    };
    // An http or https address to open, in the same way.
    struct Web {
        QUrl url;
        bool operator==(const Web&) const = default;
    };
    using Operation = std::variant<OpenApp, Keyboard, Menu, File, Web>;

    QUuid id;
    QString name;
    QString address;
    QString bundleID;
    Operation operation;
    bool enabled = true;

    // An empty record (null id) for containers and readers; a new action takes the constructor below.
    VisualAction() = default;
    // A new, enabled action with a fresh id.
    VisualAction(QString name, QString address, QString bundleID, Operation operation);

    // Throws InvalidSettings with the first rule that fails; the record is never altered.
    void validate() const;

    // A typed or stored text as an http or https address with a host and no user part, or none.
    static std::optional<QUrl> webURL(const QString& text);
    // webURL, or else a bare host name with a dot (and an optional path) read as an https address.
    static std::optional<QUrl> suggestedWebURL(const QString& text);

    QJsonObject toJson() const;
    // Throws DecodingError.
    static VisualAction fromJson(const QJsonValue& value);

    // Field by field; texts compare by canonical equivalence.
    friend bool operator==(const VisualAction& a, const VisualAction& b);
};

// {"<case>": {"_0": payload}}; openApp has no payload.
QJsonObject toJson(const VisualAction::Operation& operation);
// Throws DecodingError ("Invalid number of keys found, expected one." unless exactly one case key is present).
VisualAction::Operation operationFromJson(const QJsonValue& value);
