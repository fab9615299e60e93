#include "Pages/Builder/State/Outcome.hpp"

#include "VarnelCore/Text.hpp"

QString Outcome::label(const QList<ScriptCommand>& commands) const {
    switch (kind) {
    case Kind::choose:
        return QStringLiteral("Choose an action");
    case Kind::open:
        return QStringLiteral("Open or bring to front");
    case Kind::keyboard:
        return QStringLiteral("Send a keyboard shortcut");
    case Kind::menu:
        return QStringLiteral("Choose a menu item");
    case Kind::file:
        return QStringLiteral("Open a file");
    case Kind::url:
        return QStringLiteral("Open a web address");
    case Kind::shortcut:
        return QStringLiteral("Run an Apple Shortcut");
    case Kind::builtIn:
        return displayTitle(action);
    case Kind::native:
        for (const auto& command : commands) {
            if (command.id == commandID)
                return Text::capitalized(command.name);
        }
        return QStringLiteral("App command");
    }
    return {};
}

bool operator==(const Outcome& a, const Outcome& b) {
    if (a.kind != b.kind)
        return false;
    if (a.kind == Outcome::Kind::builtIn)
        return a.action == b.action;
    if (a.kind == Outcome::Kind::native)
        return a.commandID == b.commandID;
    return true;
}
