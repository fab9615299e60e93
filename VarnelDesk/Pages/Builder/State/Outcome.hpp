#pragma once

#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/ScriptingDictionary.hpp"

#include <QList>
#include <QString>

// The action chosen for the selected application in the guided builder: nothing yet, one of the guided
// operations, an Apple Shortcut, a built-in action or a command of the application's scripting dictionary.
struct Outcome {
    enum class Kind { choose, open, keyboard, menu, file, url, shortcut, builtIn, native };

    Kind kind = Kind::choose;
    Action action = Action::spotifyPlay; // builtIn only
    QString commandID;                   // native only

    static Outcome of(Kind kind) { return Outcome{kind, Action::spotifyPlay, {}}; }
    static Outcome builtIn(Action action) { return Outcome{Kind::builtIn, action, {}}; }
    static Outcome native(QString commandID) {
        return Outcome{Kind::native, Action::spotifyPlay, std::move(commandID)};
    }

    bool is(Kind k) const { return kind == k; }
    // The built-in action, when that is the choice.
    std::optional<Action> builtInAction() const { return kind == Kind::builtIn ? std::optional(action) : std::nullopt; }

    // The choice's label; a command is named from `commands`, or "App command" when it is not among them.
    QString label(const QList<ScriptCommand>& commands) const;

    // The same case with the same payload.
    friend bool operator==(const Outcome& a, const Outcome& b);
};
