#pragma once

#include <QString>

#include <optional>

// Starting this application when the user logs in. Main thread.
class Autostart {
public:
    enum class Status { disabled, enabled };

    virtual ~Autostart() = default;

    virtual Status status() = 0;
    // This program's executable, which the login item starts.
    virtual QString program() const = 0;
    // Whether the login item starts the installed program through its entry rather than this executable's path.
    virtual bool startsInstalledProgram() const { return false; }
    // The program the present login item starts, as it names it; none when there is none or it cannot be read.
    virtual std::optional<QString> registeredProgram() const { return std::nullopt; }
    // Each answers no text on success, otherwise a sentence saying what failed.
    virtual std::optional<QString> enable() = 0;
    virtual std::optional<QString> disable() = 0;
    // The file that makes this application start at login, for the user to read; none where there is no such file.
    virtual std::optional<QString> entryLocation() const { return std::nullopt; }
};
