#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// One parameter of a scripting-dictionary command.
struct ScriptParameter {
    QString name; // "Direct argument" for the direct parameter
    QString type; // "text", "integer", ...; "complex" or "list" for nested types
    bool optional = false;
    bool direct = false;

    bool operator==(const ScriptParameter&) const = default;
};

// A command read from an application's scripting dictionary, and the one-command AppleScript built from it.
struct ScriptCommand {
    QString id;   // the Apple-event code, 8 characters for a usable command
    QString name; // the terminology the script is written with
    QString summary;
    QList<ScriptParameter> parameters;

    bool operator==(const ScriptCommand&) const = default;

    // Why the simple form cannot build this command; absent when it can.
    std::optional<QString> unsupportedReason() const;

    // A three-line script that sends this command to the application with the given identifier. `values` maps a
    // parameter's index to the text the user typed; optional parameters without an entry are left out.
    // Throws InvalidSettings.
    QString generate(const QString& bundleID, const QMap<qsizetype, QString>& values) const;
};

namespace ScriptingDictionary {

inline constexpr qsizetype byteLimit = 4'194'304;
inline constexpr qsizetype commandLimit = 500;

// The commands of an sdef document in the order they close; hidden commands and repeated codes are dropped.
// Included files are not followed. Throws InvalidSettings.
QList<ScriptCommand> read(const QByteArray& document);

} // namespace ScriptingDictionary
